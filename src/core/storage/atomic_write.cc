#include "core/storage/atomic_write.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/content_hash.h"
#include "core/storage/race_conflict.h"
#include "core/storage/still_file.h"
#include "core/storage/swap.h"
#include "core/storage/target_path.h"
#include "core/storage/writers_lock.h"
#include "support/random.h"

namespace tarnwick::core::storage {

std::atomic<uint64_t> WRITES_IN_FLIGHT{0};

namespace {

bool interrupted(const std::error_code& error) {
  return error.value() == EINTR && error.category() == std::system_category();
}

}  // namespace

std::error_code write_all(FileSystem& fs, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    const std::error_code error = fs.write_some(fd, bytes, &written);
    if (interrupted(error)) continue;
    if (error) return error;
    // A write that takes nothing would loop forever; the device is not
    // accepting bytes.
    if (written == 0) return {EIO, std::system_category()};
    bytes.remove_prefix(written);
  }
  return {};
}

namespace {

constexpr std::string_view kSavingTicket = "Saving ticket";

// The writers' lock of a folder, taken through its handle, so it is that
// folder's lock wherever the folder is moved. Every replacement
// holds it from its last look at the file until the bytes it displaced are
// dealt with, and every sweep of stale temporary files holds it.
class FolderLock {
 public:
  FolderLock(FileSystem& fs, const FolderHandle& folder, const std::filesystem::path& folder_path) : fs_(fs) {
    const std::error_code error = fs_.lock_folder_in(folder.fd(), folder_path, &fd_);
    if (error) fd_ = -1;
    busy_ = is_lock_busy(error);
  }
  bool held() const { return fd_ >= 0; }
  // Another writer held the lock for longer than a write may wait.
  bool busy() const { return busy_; }
  ~FolderLock() {
    if (fd_ >= 0) (void)fs_.close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  FileSystem& fs_;
  int fd_ = -1;
  bool busy_ = false;
};

AppError no_sibling_error() {
  return AppError(ErrorCode::kPermissionDenied, "Atomic writes need a sibling temporary file", false);
}

// The name a durable write goes through before it takes the target's name,
// fresh on every call: `.{name}.tarnwick-{uuid}.tmp`.
std::string temporary_name(const std::filesystem::path& target) {
  return "." + write_name_of(target) + ".tarnwick-" + support::uuid_v4() + ".tmp";
}

// Whether `name` is one temporary_name gives, for any target.
bool is_temporary_name(std::string_view name) {
  constexpr std::string_view kMiddle = ".tarnwick-";
  constexpr std::string_view kEnd = ".tmp";
  constexpr size_t kUuidLength = 36;
  if (!name.starts_with('.') || !name.ends_with(kEnd)) return false;
  name.remove_prefix(1);
  name.remove_suffix(kEnd.size());
  if (name.size() <= kMiddle.size() + kUuidLength) return false;
  const std::string_view uuid = name.substr(name.size() - kUuidLength);
  name.remove_suffix(kUuidLength);
  return name.ends_with(kMiddle) && support::is_uuid(uuid);
}

// A write killed before it could remove its temporary file (SIGKILL, a power
// loss) leaves it in the folder for good, where a version-control tool takes
// it for the user's own. Writes into the folder remove those of this
// system's temporary files that no write in flight can still be using: one
// whose entry or bytes last changed this long ago is a leftover, since a
// write's temporary file changes when it is made and written, and again when
// an exchange puts the displaced file under its name. The modification time
// says nothing of that: a displaced file keeps the time of the save it holds,
// and a file someone renamed into place keeps the time it was made.
constexpr std::chrono::minutes kStaleTemporaryAge{10};

std::vector<std::string> stale_temporaries(FileSystem& fs, const FolderHandle& folder,
                                           const std::filesystem::path& folder_path) {
  const auto cutoff = fs.now() - kStaleTemporaryAge;
  std::vector<std::string> stale;
  (void)fs.for_each_file_in(folder.fd(), folder_path,
                            [&](std::string_view name, std::chrono::system_clock::time_point changed) {
                              if (changed < cutoff && is_temporary_name(name)) stale.emplace_back(name);
                            });
  return stale;
}

// Removes the stale temporary files of the folder, under its writers'
// lock: `held` when the caller holds it, else taken here, and only
// when there is something to remove. Without the lock nothing is removed,
// since a replacement in flight elsewhere may be between its exchange and
// its clean-up. Nothing but that name pattern is touched; failures are
// ignored.
void sweep_stale_temporaries(FileSystem& fs, const FolderHandle& folder, const std::filesystem::path& folder_path,
                             const FolderLock* held) {
  std::vector<std::string> stale = stale_temporaries(fs, folder, folder_path);
  if (stale.empty()) return;
  std::optional<FolderLock> own;
  if (held == nullptr) {
    own.emplace(fs, folder, folder_path);
    held = &*own;
    if (held->held()) stale = stale_temporaries(fs, folder, folder_path);
  }
  if (!held->held()) return;
  for (const std::string& name : stale) (void)fs.remove_in(folder.fd(), folder_path, name);
}

std::string conflict_copy_name(const std::filesystem::path& target) {
  return "." + write_name_of(target) + ".tarnwick-conflict-" + support::uuid_v4() + ".bak";
}

std::error_code sync_fully(FileSystem& fs, int fd) {
  std::error_code error;
  do {
    error = fs.sync(fd);
  } while (interrupted(error));
  return error;
}

// Creates, fills, flushes and closes a new file whose descriptor `create`
// opens, giving it the permission bits of `target` (which `mode_of` looks
// up) when the target exists. Errors name `target` and carry context
// `temporaryPath`.
template <typename Create, typename ModeOf>
Status write_durable_file(FileSystem& fs, std::string_view action, const std::filesystem::path& temporary,
                          const std::filesystem::path& target, std::string_view bytes, const Create& create,
                          const ModeOf& mode_of) {
  int fd = -1;
  std::error_code error = create(&fd);
  if (!error) {
    error = write_all(fs, fd, bytes);
    if (!error) error = sync_fully(fs, fd);
    if (!error) {
      // An existing target keeps its permission bits; when it cannot be
      // looked at, the new file keeps the default ones.
      mode_t mode = 0;
      if (!mode_of(&mode)) error = fs.set_mode(fd, mode);
    }
    (void)fs.close(fd);
  }
  if (error) return AppError::io(action, target, error).with_context("temporaryPath", display_path(temporary));
  return {};
}

// A durable sibling of a target: written, flushed and given the target's
// permission bits, under a fresh temporary name in the target's folder. It
// is made, exchanged, read back and removed through a handle of that
// folder, so every step after the folder is opened happens in that folder
// wherever it is moved meanwhile: a rename of the ticket folder during the
// write (a renumbering) can neither make a step fail after the file is in
// place nor leave the temporary file behind.
struct Sibling {
  std::filesystem::path folder;
  std::filesystem::path temporary;
  std::string name;         // the temporary file's name in the folder
  std::string target_name;  // the target's
  FolderHandle handle;

  // Removes the temporary file, wherever its folder is now; the outcome is
  // not looked at.
  void remove(FileSystem& fs) const { (void)fs.remove_in(handle.fd(), folder, name); }
};

// The first step of every durable write. On failure nothing is left of the
// sibling.
Result<Sibling> write_sibling(FileSystem& fs, std::string_view action, const std::filesystem::path& target,
                              std::string_view bytes) {
  const std::optional<std::filesystem::path> parent = parent_folder_of(target);
  const std::optional<std::string> target_name = last_component_of(target);
  if (!parent || !target_name) return no_sibling_error();
  std::string name = temporary_name(target);
  const std::filesystem::path temporary = *parent / name;
  int folder = -1;
  if (const std::error_code error = fs.open_folder(*parent, &folder)) {
    return AppError::io(action, target, error).with_context("temporaryPath", display_path(temporary));
  }
  Sibling sibling{*parent, temporary, std::move(name), *target_name, FolderHandle(fs, folder)};
  const Status written = write_durable_file(
      fs, action, temporary, target, bytes,
      [&](int* fd) { return fs.create_new_file_in(sibling.handle.fd(), sibling.folder, sibling.name, 0666, fd); },
      [&](mode_t* mode) { return fs.mode_of_in(sibling.handle.fd(), sibling.folder, sibling.target_name, mode); });
  if (!written.ok()) {
    sibling.remove(fs);
    return written.error();
  }
  return sibling;
}

// Runs the test hook between the durable write and the exchange. An
// exception it throws removes the temporary file on its way to the caller.
void run_write_hook(FileSystem& fs, const WriteSeams& seams, const std::filesystem::path& target,
                    const Sibling& sibling) {
  if (seams.hook == nullptr || !*seams.hook) return;
  try {
    (*seams.hook)(target);
  } catch (...) {
    sibling.remove(fs);
    throw;
  }
}

// The refusal of a ticket's exchange that did not happen, or was undone;
// nothing was changed.
AppError failed_exchange(const std::error_code& error, const std::filesystem::path& target) {
  if (is_swap_unsupported(error)) return swap_unsupported_error(target);
  if (error == std::errc::no_such_file_or_directory) {
    return AppError::conflict(
               "This ticket's file was removed while you were saving. Your version was not written over whatever "
               "replaced it.")
        .with_context("path", display_path(target));
  }
  return AppError::io(kSavingTicket, target, error);
}

// Flushes the sibling's folder, wherever it is by now. Errors name `target`
// and carry context `directory`.
Status sync_folder(FileSystem& fs, std::string_view action, const Sibling& sibling,
                   const std::filesystem::path& target) {
  int fd = -1;
  std::error_code error = fs.open_directory_in(sibling.handle.fd(), sibling.folder, &fd);
  if (!error) {
    error = sync_fully(fs, fd);
    (void)fs.close(fd);
  }
  if (error) return AppError::io(action, target, error).with_context("directory", display_path(sibling.folder));
  return {};
}

// Keeps the bytes under the temporary name beside the target under a name
// that tells what they are; should that rename fail, they stay under the
// temporary name. Answers where they are.
std::filesystem::path keep_as_conflict_copy(FileSystem& fs, const Sibling& sibling,
                                            const std::filesystem::path& target) {
  const std::string name = conflict_copy_name(target);
  if (fs.rename_in(sibling.handle.fd(), sibling.folder, sibling.name, name)) return sibling.temporary;
  return sibling.folder / name;
}

// The target holds our `bytes`, the temporary name what they displaced:
// gives the displaced file back its place. Answers where an outside save
// that landed between the two exchanges was kept (it is never removed), or
// none; or the error of putting the displaced file back, which leaves our
// bytes in place and keeps the displaced ones as a conflict copy.
Result<std::optional<std::filesystem::path>> give_back_displaced(FileSystem& fs, std::string_view action,
                                                                 const Sibling& sibling,
                                                                 const std::filesystem::path& target,
                                                                 std::string_view bytes) {
  const int folder = sibling.handle.fd();
  const std::error_code back = fs.exchange_in(folder, sibling.folder, sibling.name, sibling.target_name);
  if (back) {
    const std::filesystem::path preserved = keep_as_conflict_copy(fs, sibling, target);
    (void)sync_folder(fs, action, sibling, target);
    return AppError::io("Restoring the displaced file", target, back)
        .with_context("preservedPath", display_path(preserved));
  }
  // The temporary name should hold our own bytes again. Anything else was
  // put in place by a writer outside this system between the two exchanges.
  FileRead returned;
  std::optional<std::filesystem::path> preserved;
  if (!fs.read_file_in(folder, sibling.folder, sibling.name, FinalLink::kRefuse, &returned) &&
      returned.bytes == bytes) {
    sibling.remove(fs);
  } else {
    preserved = keep_as_conflict_copy(fs, sibling, target);
  }
  Status synced = sync_folder(fs, action, sibling, target);
  if (!synced.ok()) {
    AppError error = std::move(synced).error();
    if (preserved) error.with_context("preservedPath", display_path(*preserved));
    return error;
  }
  return preserved;
}

// How a checked exchange ended, when it did not fail.
struct Exchanged {
  enum class Outcome {
    kReplaced,  // our bytes are in place
    kRaced,     // another writer changed the file; its bytes are in place
    kRefused,   // nothing stays exchanged; `refusal` says why
  };
  Outcome outcome = Outcome::kRefused;
  // The exchange's error; ENOENT when the file or its folder went away.
  std::error_code refusal;
  // An outside save that landed between the exchange and the exchange back,
  // kept beside the file.
  std::optional<std::filesystem::path> preserved;
};

// The exchange-and-compare of every replacement of a file this system read,
// the caller holding the folder's lock: puts the sibling's `bytes` at the
// target provided the file still holds the bytes of content hash `expected`
// (looked at once more first, read through its links or not), and puts back
// whatever else it displaced. Our bytes are never answered as refused while
// they stay at the target, nor as replaced while they do not. Errors are
// those of the file system after the exchange (their contexts say where
// the bytes are), and being_written_error for a file still being written.
Result<Exchanged> exchange_checked(FileSystem& fs, std::string_view action, const Sibling& sibling,
                                   const std::filesystem::path& target, std::string_view bytes,
                                   std::string_view expected, FinalLink final_link) {
  const int folder = sibling.handle.fd();
  // The file is looked at once more right before the exchange, and a file
  // that changed is refused without exchanging. An exchange puts our bytes
  // at the target for a moment even when they are given back: an editor
  // that reads them then bases its next save on bytes that are withdrawn,
  // and loses its own previous save. The check of the displaced bytes below
  // still catches a change that slips in between. A file that an editor is
  // still saving in place is waited out first: exchanging it would send the
  // rest of that save into the displaced file.
  std::string current;
  if (const std::error_code error =
          read_still_file_in(fs, folder, sibling.folder, sibling.target_name, final_link, &current)) {
    if (error == being_written_code()) {
      sibling.remove(fs);
      return being_written_error(target);
    }
    if (error == std::errc::no_such_file_or_directory) {
      sibling.remove(fs);
      return Exchanged{Exchanged::Outcome::kRefused, error, std::nullopt};
    }
    // Anything else is the exchange's to answer, as before.
  } else if (content_hash(current) != expected) {
    sibling.remove(fs);
    return Exchanged{Exchanged::Outcome::kRaced, {}, std::nullopt};
  }

  if (const std::error_code error = fs.exchange_in(folder, sibling.folder, sibling.name, sibling.target_name)) {
    sibling.remove(fs);
    return Exchanged{Exchanged::Outcome::kRefused, error, std::nullopt};
  }

  // The target holds the new bytes; the temporary name holds what they
  // displaced.
  FileRead displaced;
  if (const std::error_code error = fs.read_file_in(folder, sibling.folder, sibling.name, final_link, &displaced)) {
    return AppError::io(action, target, error).with_context("temporaryPath", display_path(sibling.temporary));
  }
  if (content_hash(displaced.bytes) != expected) {
    TW_ASSIGN_OR_RETURN(std::optional<std::filesystem::path> preserved,
                        give_back_displaced(fs, action, sibling, target, bytes));
    // What came back may be a save in place still going on, and the rename
    // back moved its change time past its last write (and the folder's time
    // past both), which hides that from the still-file rule until the editor
    // writes again. It is given a quiet spell under the lock before anyone
    // of ours reads it again, this writer's next attempt or the next writer:
    // a piece written meanwhile shows in its times.
    fs.pause(kStillFor);
    return Exchanged{Exchanged::Outcome::kRaced, {}, std::move(preserved)};
  }
  // The folder was moved away meanwhile (a renumbering): the file the
  // caller meant is no longer where it asked for it, so the exchange is
  // undone there rather than left in a file the caller does not know.
  if (!fs.is_folder_at(folder, sibling.folder)) {
    TW_ASSIGN_OR_RETURN(std::optional<std::filesystem::path> preserved,
                        give_back_displaced(fs, action, sibling, target, bytes));
    return Exchanged{Exchanged::Outcome::kRefused, std::make_error_code(std::errc::no_such_file_or_directory),
                     std::move(preserved)};
  }
  sibling.remove(fs);
  TW_RETURN_IF_ERROR(sync_folder(fs, action, sibling, target));
  return Exchanged{Exchanged::Outcome::kReplaced, {}, std::nullopt};
}

AppError with_preserved(AppError error, const std::optional<std::filesystem::path>& preserved) {
  if (preserved) error.with_context("preservedPath", display_path(*preserved));
  return error;
}

AppError raced_whole_file(const WholeFile& file) {
  return AppError::conflict(std::string(file.subject) +
                            " changed on disk while Tarnwick was saving it, and another save landed at the same "
                            "moment; it was kept beside the file. Nothing was written; try again.")
      .with_context("path", display_path(file.path));
}

AppError kept_changing(const WholeFile& file) {
  return AppError::conflict(std::string(file.subject) + " changed on disk each time Tarnwick tried to save it (" +
                            std::to_string(kWholeFileAttempts) +
                            " times in a row). Nothing was written; try again in a moment.")
      .with_context("path", display_path(file.path));
}

}  // namespace

AppError swap_unsupported_error(const std::filesystem::path& path) {
  return AppError(ErrorCode::kIo,
                  "This volume cannot exchange two files atomically, so Tarnwick cannot guarantee that a save will "
                  "not overwrite someone else's edit. The ticket was left as it was. Move the project to an APFS or "
                  "HFS+ volume to edit it in the app.",
                  true)
      .with_context("path", display_path(path));
}

Status sync_directory(std::string_view action, const std::filesystem::path& folder,
                      const std::filesystem::path& target) {
  return sync_directory(system_file_system(), action, folder, target);
}

Status sync_directory(FileSystem& fs, std::string_view action, const std::filesystem::path& folder,
                      const std::filesystem::path& target) {
  int fd = -1;
  std::error_code error = fs.open_directory(folder, &fd);
  if (!error) {
    error = sync_fully(fs, fd);
    (void)fs.close(fd);
  }
  if (error) return AppError::io(action, target, error).with_context("directory", display_path(folder));
  return {};
}

Status write_durable_sibling(std::string_view action, const std::filesystem::path& temporary,
                             const std::filesystem::path& target, std::string_view bytes) {
  return write_durable_sibling(system_file_system(), action, temporary, target, bytes);
}

Status write_durable_sibling(FileSystem& fs, std::string_view action, const std::filesystem::path& temporary,
                             const std::filesystem::path& target, std::string_view bytes) {
  return write_durable_file(
      fs, action, temporary, target, bytes, [&](int* fd) { return fs.create_new_file(temporary, 0666, fd); },
      [&](mode_t* mode) { return fs.mode_of(target, mode); });
}

Status atomic_write(std::string_view action, const std::filesystem::path& target, std::string_view bytes) {
  return atomic_write(system_file_system(), action, target, bytes);
}

Status atomic_write(FileSystem& fs, std::string_view action, const std::filesystem::path& target,
                    std::string_view bytes) {
  WriteInFlight in_flight;
  TW_ASSIGN_OR_RETURN(const Sibling sibling, write_sibling(fs, action, target, bytes));
  sweep_stale_temporaries(fs, sibling.handle, sibling.folder, nullptr);
  if (const std::error_code error = fs.rename(sibling.temporary, target)) {
    sibling.remove(fs);
    return AppError::io(action, target, error);
  }
  // The temporary name is gone with the rename; nothing to remove.
  return sync_directory(fs, action, sibling.folder, target);
}

Status write_new_file(FileSystem& fs, std::string_view action, const std::filesystem::path& target,
                      std::string_view bytes, NewFile* outcome) {
  WriteInFlight in_flight;
  *outcome = NewFile::kNotWritten;
  TW_ASSIGN_OR_RETURN(const Sibling sibling, write_sibling(fs, action, target, bytes));
  sweep_stale_temporaries(fs, sibling.handle, sibling.folder, nullptr);
  // A plain rename would silently replace whatever another writer put at
  // the name meanwhile; this one refuses anything already there.
  if (const std::error_code error = fs.rename_no_replace(sibling.temporary, target)) {
    sibling.remove(fs);
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
      *outcome = NewFile::kTaken;
      return AppError::io(action, target, std::error_code(EEXIST, std::system_category()));
    }
    return AppError::io(action, target, error);
  }
  *outcome = NewFile::kPlaced;
  return sync_directory(fs, action, sibling.folder, target);
}

Status atomic_replace(const std::filesystem::path& target, std::string_view bytes, std::string_view expected) {
  return atomic_replace_with_seams(target, bytes, expected, current_write_seams());
}

Status atomic_replace_with_seams(const std::filesystem::path& target, std::string_view bytes, std::string_view expected,
                                 WriteSeams seams) {
  return atomic_replace_with_seams(system_file_system(), target, bytes, expected, std::move(seams));
}

Status atomic_replace_with_seams(FileSystem& fs, const std::filesystem::path& target, std::string_view bytes,
                                 std::string_view expected, WriteSeams seams) {
  WriteInFlight in_flight;
  if (seams.swap_unsupported) return swap_unsupported_error(target);
  TW_ASSIGN_OR_RETURN(const Sibling sibling, write_sibling(fs, kSavingTicket, target, bytes));
  run_write_hook(fs, seams, target, sibling);

  // This system's replacements of files in one folder wait for each other
  // from here until the displaced bytes are dealt with: while one of them
  // holds the other's bytes at the target for a moment, nobody else may take
  // those bytes for the current file, nor sweep them away as a leftover.
  // Without the lock (a file system that refuses it) the write goes ahead
  // as before and sweeps nothing. A lock held for longer than any write
  // takes (a stuck process) refuses the write instead of waiting on it
  // without end; nothing was changed.
  const FolderLock lock(fs, sibling.handle, sibling.folder);
  if (lock.busy()) {
    sibling.remove(fs);
    return busy_error("This ticket", target, kWritePatience);
  }
  sweep_stale_temporaries(fs, sibling.handle, sibling.folder, &lock);
  TW_ASSIGN_OR_RETURN(const Exchanged exchanged,
                      exchange_checked(fs, kSavingTicket, sibling, target, bytes, expected, FinalLink::kRefuse));
  switch (exchanged.outcome) {
    case Exchanged::Outcome::kReplaced:
      return {};
    case Exchanged::Outcome::kRaced:
      return with_preserved(raced_write_conflict(fs, sibling.handle.fd(), sibling.folder, target, expected),
                            exchanged.preserved);
    case Exchanged::Outcome::kRefused:
      break;
  }
  return with_preserved(failed_exchange(exchanged.refusal, target), exchanged.preserved);
}

Status replace_whole_file(FileSystem& fs, const WholeFile& file, const WholeFileChange& change) {
  WriteInFlight in_flight;
  for (int attempt = 0; attempt < kWholeFileAttempts; ++attempt) {
    std::optional<std::string> current;
    {
      std::string bytes;
      const std::error_code error = read_still_file(fs, file.path, file.final_link, &bytes);
      if (!error) {
        current = std::move(bytes);
      } else if (error != std::errc::no_such_file_or_directory) {
        return still_read_error(file.reading, file.path, error);
      }
    }
    TW_ASSIGN_OR_RETURN(const std::string bytes, change(current));
    if (!current) {
      // Made as a new file, so a file someone made meanwhile is read and
      // changed, never replaced.
      NewFile outcome = NewFile::kNotWritten;
      Status made = write_new_file(fs, file.saving, file.path, bytes, &outcome);
      if (outcome == NewFile::kTaken) continue;
      return made;
    }
    TW_ASSIGN_OR_RETURN(const Sibling sibling, write_sibling(fs, file.saving, file.path, bytes));
    // The caller's lock of this file keeps this system's other writers of
    // it out until the displaced bytes are dealt with; a sweep by a writer
    // of another file in the folder leaves these bytes alone, since their
    // entries changed just now.
    sweep_stale_temporaries(fs, sibling.handle, sibling.folder, nullptr);
    TW_ASSIGN_OR_RETURN(const Exchanged exchanged, exchange_checked(fs, file.saving, sibling, file.path, bytes,
                                                                    content_hash(*current), file.final_link));
    switch (exchanged.outcome) {
      case Exchanged::Outcome::kReplaced:
        return {};
      case Exchanged::Outcome::kRaced:
        // A person saved the file after it was read: their bytes are back in
        // place, and the change is applied again to what they saved. An
        // outside save that was kept aside is not buried under another
        // attempt; the user is told where it is.
        if (exchanged.preserved) return with_preserved(raced_whole_file(file), exchanged.preserved);
        continue;
      case Exchanged::Outcome::kRefused:
        break;
    }
    if (!is_swap_unsupported(exchanged.refusal)) {
      return with_preserved(AppError::io(file.saving, file.path, exchanged.refusal), exchanged.preserved);
    }
    // A volume that cannot exchange two files: the file is replaced whole,
    // the last writer winning, as it always was there.
    return atomic_write(fs, file.saving, file.path, bytes);
  }
  return kept_changing(file);
}

}  // namespace tarnwick::core::storage
