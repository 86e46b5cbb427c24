// WritersLock: the advisory lock that orders this system's own writers of one
// thing on disk (a ticket's folder, a project file, the project registry),
// in one process or several, and lets a reader keep out of a writer's way.
//
// Who can take it. The lock is a lock file in a folder of the local user's
// own, found by the user this process runs as (the environment plays no
// part, so the desktop program and every run of the tool by that user find
// the same folder wherever they were started from):
//   - locks/ in io.tarnwick.desktop under ~/.cache of the home the password
//     database gives the user, when that home is a folder of the user's;
//   - else (no entry in the password database, as in a container started
//     under a bare user id, or a home that is missing or not the user's)
//     io.tarnwick.desktop-locks in the user's runtime folder /run/user/<uid>,
//     when that is a folder of the user's closed to everyone else;
//   - else io.tarnwick.desktop-locks-<uid> in /tmp.
// The folder is made 0700 and used only while it is a real folder of the
// user's; one opened up to others is closed again. The files are made 0600,
// and a lock file is used only while it is a regular file of the user's
// closed to everyone else. So "this system's own writers" are the Tarnwick
// programs of the user who runs them: another account that can read the
// project, or even write it, cannot open these files and so cannot hold the
// lock, and nothing in the project folder is ever locked. The Tarnwick
// programs of another account lock among themselves, in their own folder; a
// write of theirs is still refused by the hash check when it would replace
// something they did not read.
//
// Repairs. Whatever stands in the way in the user's own places is removed
// and made again: a file, a FIFO or a link where the lock folder belongs;
// in the lock folder, an entry where a lock file belongs that is not a
// regular file of the user's closed to others (a link, a FIFO, a folder, a
// file another account left while the folder was open). Repairs of the lock
// folder's entries take turns through a lock on the folder itself, and look
// at the entry again under it, so a lock file another process has just made
// is never removed. What cannot be repaired (a lock folder of another
// account's, a home that cannot hold the folder) leaves no lock to take:
// lock_unavailable_error(), with the folder and the reason. Writers of the
// project file and of the registry then refuse the change
// (lock_unavailable_error's AppError); a ticket's writer goes on without the
// lock, since its hash check before and after the exchange still refuses a
// write built on a file that changed; a reader reads without it.
//
// The lock files are named by the locked folder's identity (device and
// inode, spread over a fixed number of files per kind), so every name for a
// folder finds the same lock, the lock goes with a folder that is renamed,
// and the folder never grows past that number of files. Two folders that
// share a file only wait for each other a little more often.
//
// Waiting. Nobody waits without end: a taker gives up after its patience
// (a reader after a moment, then reads as if there were no lock; a writer
// after a few seconds, then refuses with busy_error), so a stuck process of
// the user's own cannot stall anyone for longer. One command takes the lock
// of one thing several times (an edit reads the ticket twice, then writes
// it): a wait that starts right after another wait of this process gave up
// on the same lock file counts from where that one began. So the command
// waits no longer in all than its writer's patience, which is what its
// refusal says.
//
// Any thread may take locks; each lock belongs to the one object holding it.
// Two locks of one kind taken by one thread at once may share a file and
// then wait for each other: never nest them.
#ifndef TARNWICK_CORE_STORAGE_WRITERS_LOCK_H_
#define TARNWICK_CORE_STORAGE_WRITERS_LOCK_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/error.h"
#include "core/error/result.h"

namespace tarnwick::core::storage {

// What a lock orders: writers of one kind never wait for locks of another.
enum class LockKind {
  kTicket,       // a ticket file's replacement, keyed by the ticket's folder
  kProjectFile,  // a change of the project file, keyed by the .tarnwick folder
  kRegistry,     // a change of the project registry, keyed by the data folder
};

enum class LockMode { kShared, kExclusive };

// How long a taker waits for the lock another one holds.
inline constexpr std::chrono::milliseconds kReadPatience{1000};
inline constexpr std::chrono::milliseconds kWritePatience{5000};
// Writers of the project file and of the registry hold the lock across a
// read and several flushed writes, and many may queue at once (every agent
// adding a label, a script registering projects): they wait longer.
inline constexpr std::chrono::milliseconds kWholeFilePatience{10000};

// The error code of a lock that was still held by someone else when the
// patience ran out.
std::error_code lock_busy_error();
bool is_lock_busy(const std::error_code& error);

// The error code of a lock that cannot be had at all: the lock folder or
// the lock file could not be used or repaired.
std::error_code lock_unavailable_error();
bool is_lock_unavailable(const std::error_code& error);

// Why there is no lock to take: the lock folder and what is wrong with it
// ("it belongs to another account", "project-01a.lock in it is a folder
// that cannot be removed: ...").
struct LockFolderProblem {
  std::filesystem::path folder;
  std::string reason;
};

// The lock folder of the user this process runs as (the rule above).
// Nothing is created here.
std::filesystem::path lock_folder();

// Opens the lock file for `folder` (which must exist; links are followed)
// and takes its lock, waiting at most `patience`. Answers the descriptor in
// *fd, to be closed to release the lock; lock_busy_error() when it stayed
// held; lock_unavailable_error() when there is no lock to take, with the
// reason in *problem when given; the error of looking at `folder` when that
// fails (a folder that is not there has no lock).
std::error_code take_writers_lock(LockKind kind, const std::filesystem::path& folder, LockMode mode,
                                  std::chrono::milliseconds patience, int* fd, LockFolderProblem* problem = nullptr);

// A lock held for the object's life.
class WritersLock {
 public:
  WritersLock(LockKind kind, const std::filesystem::path& folder, LockMode mode, std::chrono::milliseconds patience);
  ~WritersLock();
  WritersLock(const WritersLock&) = delete;
  WritersLock& operator=(const WritersLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Someone else held the lock throughout the patience.
  bool busy() const { return is_lock_busy(error_); }
  // There was no lock to take; problem() says why.
  bool unavailable() const { return is_lock_unavailable(error_); }
  const LockFolderProblem& problem() const { return problem_; }

  // The refusal of a change of `path` (called `subject` in the message)
  // that must not go ahead without this lock: busy_error when it stayed
  // held, lock_unavailable_error when there was none to take; ok when it is
  // held, and when the locked folder could not be looked at (the caller's
  // own read of `path` then says what is wrong).
  Status refusal(std::string_view subject, const std::filesystem::path& path) const;

 private:
  std::chrono::milliseconds patience_;
  int fd_ = -1;
  std::error_code error_;
  LockFolderProblem problem_;
};

// The refusal of a write whose lock stayed held: "{subject} is busy: another
// Tarnwick program has been writing to it for more than {n} seconds. Nothing
// was written; try again in a moment." Code io, recoverable, context path
// and busy "true".
AppError busy_error(std::string_view subject, const std::filesystem::path& path, std::chrono::milliseconds patience);

// The refusal of a change that needs the lock when none can be had:
// "{subject} was not changed: Tarnwick's lock folder {folder} cannot be
// used ({reason}), and without its lock a change another Tarnwick program
// makes at the same moment could be lost. Nothing was written; fix or
// remove that folder, then try again." Code io, recoverable, context path,
// lockFolder and lockProblem (the reason).
AppError lock_unavailable_error(std::string_view subject, const std::filesystem::path& path,
                                const LockFolderProblem& problem);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_WRITERS_LOCK_H_
