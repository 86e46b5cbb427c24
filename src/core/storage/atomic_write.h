// Durable writes: every file the store puts into a project folder or the
// data folder goes through atomic_write, write_new_file,
// atomic_replace_with_seams or replace_whole_file.
//
// Each writes a sibling temporary file `.{name}.tarnwick-{uuid}.tmp` and
// flushes it first. atomic_write then renames it over the target and
// flushes the folder, so a reader sees the old file or the new one, never a
// part; write_new_file moves it under a name nothing stands at, or refuses.
// atomic_replace_with_seams replaces an existing ticket only if it still
// holds what the writer read: it looks at the file once more right before
// the exchange and refuses a changed one without exchanging (one that an
// editor is still saving in place is waited out first, still_file.h); then
// it exchanges the temporary file with the target and checks the displaced
// bytes against the expected content hash, and when another writer got in
// between its file is put back (or kept as
// `.{name}.tarnwick-conflict-{uuid}.bak`). replace_whole_file does the same
// for the project file and the registry, and applies its change again to
// what another writer saved, a few times, before it refuses.
//
// Every step after the folder is opened (making, exchanging, reading back,
// renaming and removing the temporary file, flushing the folder) goes
// through a handle of the folder, so a rename of the folder during the write
// (a ticket renumbered) neither makes a step fail after the new bytes are in
// place nor leaves the temporary file behind. A replacement whose folder was
// moved away by the time its bytes are in place puts the displaced file back
// and refuses as of a removed file: the answer is never a failure while the
// new bytes stay in place because of a rename, and never a success while
// they are not where the caller asked.
//
// A write killed outright leaves its temporary file behind; writes sweep
// this system's temporary files whose entry last changed more than ten
// minutes ago from their folder, under the folder's lock.
//
// Any thread may call these. A ticket's replacement holds an advisory lock
// on the target's folder (taken through its handle) from its last look at
// the file until the displaced bytes are dealt with, so this system's
// writers, in one process or several, never take the bytes another of them
// holds at the target for a moment for the current file, and no sweep takes
// them. A replacement that cannot have the lock within kWritePatience
// (writers_lock.h) refuses with busy_error and changes nothing; one for
// which there is no lock to take goes ahead without it and sweeps nothing.
// replace_whole_file's caller holds the lock of the file itself instead
// (the project file's, the registry's) for the whole change. Each overload
// without a FileSystem uses the real one.
#ifndef TARNWICK_CORE_STORAGE_ATOMIC_WRITE_H_
#define TARNWICK_CORE_STORAGE_ATOMIC_WRITE_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.h"
#include "core/error/result.h"
#include "core/storage/file_system.h"
#include "core/storage/write_seams.h"

namespace tarnwick::core::storage {

// The number of atomic_write and atomic_replace_with_seams calls running in
// this process. The update path refuses to restart while it is above zero.
extern std::atomic<uint64_t> WRITES_IN_FLIGHT;

// Raises WRITES_IN_FLIGHT for its own life: every durable write of the store
// holds one, whichever way the write ends.
class WriteInFlight {
 public:
  WriteInFlight() { WRITES_IN_FLIGHT.fetch_add(1, std::memory_order_seq_cst); }
  ~WriteInFlight() { WRITES_IN_FLIGHT.fetch_sub(1, std::memory_order_seq_cst); }
  WriteInFlight(const WriteInFlight&) = delete;
  WriteInFlight& operator=(const WriteInFlight&) = delete;
};

// Writes all of `bytes` to `fd`, going on after an interrupted write; a
// write that takes nothing is EIO (the device is not accepting bytes).
std::error_code write_all(FileSystem& fs, int fd, std::string_view bytes);

// The action of every write that creates a project.
inline constexpr std::string_view kCreatingTheProject = "Creating the project";

// Flushes `folder` to the device. Errors name `target` (the file the user
// knows about) and carry context `directory`.
Status sync_directory(std::string_view action, const std::filesystem::path& folder,
                      const std::filesystem::path& target);
Status sync_directory(FileSystem& fs, std::string_view action, const std::filesystem::path& folder,
                      const std::filesystem::path& target);

// Creates `temporary` exclusively, writes all bytes, flushes them and gives
// the file the permission bits of `target` when the target exists. Errors
// name `target` and carry context `temporaryPath`. The caller removes the
// temporary file when this fails.
Status write_durable_sibling(std::string_view action, const std::filesystem::path& temporary,
                             const std::filesystem::path& target, std::string_view bytes);
Status write_durable_sibling(FileSystem& fs, std::string_view action, const std::filesystem::path& temporary,
                             const std::filesystem::path& target, std::string_view bytes);

// How write_new_file ended.
enum class NewFile {
  kNotWritten,  // failed before the file was in place: nothing is left of it
  kTaken,       // something already stood at `target`; it was left alone
  kPlaced,      // the file is in place, whatever followed
};

// Creates `target` with `bytes`, never replacing anything: a durable sibling
// temporary file first, then moved under the name in one step that fails
// when anything (a file, a link, an empty folder) is already there, then the
// folder flushed. A name taken by someone else is the io error of EEXIST
// with *outcome kTaken, for the caller to put in its own words.
Status write_new_file(FileSystem& fs, std::string_view action, const std::filesystem::path& target,
                      std::string_view bytes, NewFile* outcome);

// Replaces or creates `target` whole. The last writer wins.
Status atomic_write(std::string_view action, const std::filesystem::path& target, std::string_view bytes);
Status atomic_write(FileSystem& fs, std::string_view action, const std::filesystem::path& target,
                    std::string_view bytes);

// Replaces the existing ticket file `target` with `bytes`, provided the bytes
// it displaces have content hash `expected`; else fails with `conflict` and
// leaves the other writer's file in place; busy_error when the folder's lock
// stayed held. The action is "Saving ticket".
Status atomic_replace_with_seams(const std::filesystem::path& target, std::string_view bytes, std::string_view expected,
                                 WriteSeams seams);
Status atomic_replace_with_seams(FileSystem& fs, const std::filesystem::path& target, std::string_view bytes,
                                 std::string_view expected, WriteSeams seams);

// A whole file replace_whole_file keeps up to date, and the words its
// errors use for it.
struct WholeFile {
  std::filesystem::path path;
  std::string_view subject;  // "The project file", as busy_error names it
  std::string_view reading;  // the action of reading it: "Reading project metadata"
  std::string_view saving;   // the action of writing it: "Saving project settings"
  FinalLink final_link = FinalLink::kFollow;
};

// A change of a whole file: the new bytes made from what it holds (none when
// it does not exist), or the refusal of the change. Called once per attempt.
using WholeFileChange = std::function<Result<std::string>(const std::optional<std::string>& current)>;

// How many times replace_whole_file applies its change to a file that
// another writer keeps changing before it refuses.
inline constexpr int kWholeFileAttempts = 5;

// Replaces the file with what `change` makes of the bytes it holds now, by
// the exchange-and-compare of atomic_replace_with_seams: when the bytes the
// exchange displaces are not the ones the change was made from (a person
// saved the file meanwhile), they are put back, and the change is made
// again from what the file holds then. A file still changing after
// kWholeFileAttempts attempts is refused: "{subject} changed on disk each
// time Tarnwick tried to save it (5 times in a row). Nothing was written;
// try again in a moment." (conflict, recoverable, context path). A file that
// is not there is made as a new file; one made meanwhile is read and
// changed. On a volume that cannot exchange files it is replaced whole, the
// last writer winning. Read failures are AppError::io of `reading`, write
// failures of `saving`. The caller holds the lock that orders this system's
// writers of the file.
Status replace_whole_file(FileSystem& fs, const WholeFile& file, const WholeFileChange& change);

// atomic_replace_with_seams with the calling thread's seams.
Status atomic_replace(const std::filesystem::path& target, std::string_view bytes, std::string_view expected);

// The refusal of a volume that cannot exchange two files atomically.
AppError swap_unsupported_error(const std::filesystem::path& path);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_ATOMIC_WRITE_H_
