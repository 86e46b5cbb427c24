// WritersLock: the advisory lock that orders this system's own writers of one
// thing on disk (a ticket's folder, a project file, the project registry),
// in one process or several, and lets a reader keep out of a writer's way.
//
// Who can take it. The lock is a lock file in a folder of the local user's
// own: locks/ in io.tarnwick.desktop under ~/.cache of the home the password
// database gives the user (the environment plays no part, so the desktop
// program and every run of the tool by that user find the same folder
// wherever they were started from). The folder is made 0700 and used only
// while it is a real folder of the user's with no bits for anyone else; the
// files are made 0600. So "this system's own writers" are the Tarnwick
// programs of the user who runs them: another account that can read the
// project, or even write it, cannot open these files and so cannot hold the
// lock, and nothing in the project folder is ever locked. The Tarnwick
// programs of another account lock among themselves, in their own folder; a
// write of theirs is still refused by the hash check when it would replace
// something they did not read. A user whose home cannot hold the folder
// (an account without a home) takes no lock, as on a file system without
// locks.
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
// the user's own cannot stall anyone for longer.
//
// Any thread may take locks; each lock belongs to the one object holding it.
// Two locks of one kind taken by one thread at once may share a file and
// then wait for each other: never nest them.
#ifndef TARNWICK_CORE_STORAGE_WRITERS_LOCK_H_
#define TARNWICK_CORE_STORAGE_WRITERS_LOCK_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/error/error.h"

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

// The lock folder of the user this process runs as, or none when it has no
// home to keep it in. Nothing is created here.
std::optional<std::filesystem::path> lock_folder();

// Opens the lock file for `folder` (which must exist; links are followed)
// and takes its lock, waiting at most `patience`. Answers the descriptor in
// *fd, to be closed to release the lock; lock_busy_error() when it stayed
// held; another error when there is no lock to take (no lock folder, a
// folder that is not the user's own, `folder` missing).
std::error_code take_writers_lock(LockKind kind, const std::filesystem::path& folder, LockMode mode,
                                  std::chrono::milliseconds patience, int* fd);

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

 private:
  int fd_ = -1;
  std::error_code error_;
};

// The refusal of a write whose lock stayed held: "{subject} is busy: another
// Tarnwick program has been writing to it for more than {n} seconds. Nothing
// was written; try again in a moment." Code io, recoverable, context path
// and busy "true".
AppError busy_error(std::string_view subject, const std::filesystem::path& path, std::chrono::milliseconds patience);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_WRITERS_LOCK_H_
