#include "core/storage/atomic_write.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/content_hash.h"
#include "core/storage/race_conflict.h"
#include "core/storage/swap.h"
#include "core/storage/target_path.h"
#include "core/storage/writers_lock.h"
#include "support/random.h"
#include "support/utf8.h"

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

class FolderLock {
 public:
  FolderLock(FileSystem& fs, const std::filesystem::path& folder) : fs_(fs) {
    const std::error_code error = fs_.lock_folder(folder, &fd_);
    if (error) fd_ = -1;
    busy_ = is_lock_busy(error);
  }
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
// it for the user's own. The next write into the folder removes those of
// this system's temporary files that no write in flight can still be using:
// a write's file is at most seconds old, so one older than this is a
// leftover. Nothing but that name pattern is touched; failures are ignored.
constexpr std::chrono::minutes kStaleTemporaryAge{10};

void sweep_stale_temporaries(FileSystem& fs, const FolderHandle& folder, const std::filesystem::path& folder_path) {
  const auto cutoff = std::chrono::system_clock::now() - kStaleTemporaryAge;
  std::vector<std::string> stale;
  (void)fs.for_each_file_in(folder.fd(), folder_path,
                            [&](std::string_view name, std::chrono::system_clock::time_point modified) {
                              if (modified < cutoff && is_temporary_name(name)) stale.emplace_back(name);
                            });
  for (const std::string& name : stale) (void)fs.remove_in(folder.fd(), folder_path, name);
}

std::filesystem::path conflict_copy_path(const std::filesystem::path& parent, const std::filesystem::path& target) {
  return parent / ("." + write_name_of(target) + ".tarnwick-conflict-" + support::uuid_v4() + ".bak");
}

std::error_code sync_fully(FileSystem& fs, int fd) {
  std::error_code error;
  do {
    error = fs.sync(fd);
  } while (interrupted(error));
  return error;
}

// Creates, fills, flushes and closes a new file whose descriptor `create`
// opens, giving it the permission bits of `target` when the target exists.
// Errors name `target` and carry context `temporaryPath`.
template <typename Create>
Status write_durable_file(FileSystem& fs, std::string_view action, const std::filesystem::path& temporary,
                          const std::filesystem::path& target, std::string_view bytes, const Create& create) {
  int fd = -1;
  std::error_code error = create(&fd);
  if (!error) {
    error = write_all(fs, fd, bytes);
    if (!error) error = sync_fully(fs, fd);
    if (!error) {
      // An existing target keeps its permission bits; when it cannot be
      // looked at, the new file keeps the default ones.
      mode_t mode = 0;
      if (!fs.mode_of(target, &mode)) error = fs.set_mode(fd, mode);
    }
    (void)fs.close(fd);
  }
  if (error) return AppError::io(action, target, error).with_context("temporaryPath", display_path(temporary));
  return {};
}

// A durable sibling of a target: written, flushed and given the target's
// permission bits, under a fresh temporary name in the target's folder. It
// is made and removed through a handle of that folder, so it goes wherever
// the folder is moved meanwhile, and is removed there: a rename of the
// ticket folder during the write (a renumbering) leaves no temporary file
// behind. The exchange and the renames still go by path, so a moved ticket
// is never written.
struct Sibling {
  std::filesystem::path folder;
  std::filesystem::path temporary;
  std::string name;  // the temporary file's name in the folder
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
  if (!parent) return no_sibling_error();
  std::string name = temporary_name(target);
  const std::filesystem::path temporary = *parent / name;
  int folder = -1;
  if (const std::error_code error = fs.open_folder(*parent, &folder)) {
    return AppError::io(action, target, error).with_context("temporaryPath", display_path(temporary));
  }
  Sibling sibling{*parent, temporary, std::move(name), FolderHandle(fs, folder)};
  sweep_stale_temporaries(fs, sibling.handle, sibling.folder);
  const Status written = write_durable_file(fs, action, temporary, target, bytes, [&](int* fd) {
    return fs.create_new_file_in(sibling.handle.fd(), sibling.folder, sibling.name, 0666, fd);
  });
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

// The refusal of an exchange that did not happen; nothing was changed.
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

// Another writer changed the file after our caller read it: the target holds
// our `bytes`, `temporary` what they displaced. Gives the other writer's file
// back its place, or, should that fail, keeps its bytes beside the ticket
// under a name that tells what they are; answers the conflict either way.
AppError give_back_displaced(FileSystem& fs, const Sibling& sibling, const std::filesystem::path& target,
                             std::string_view bytes, std::string_view expected) {
  const std::filesystem::path& parent = sibling.folder;
  const std::filesystem::path& temporary = sibling.temporary;
  const std::error_code back = fs.exchange(temporary, target);
  if (!back) {
    // The temporary name should hold our own bytes again. Anything else was
    // put in place by a writer outside this system between the two
    // exchanges; it is kept beside the ticket, never removed.
    std::string returned;
    std::optional<std::filesystem::path> preserved;
    if (!fs.read_file(temporary, &returned) && returned == bytes) {
      sibling.remove(fs);
    } else {
      preserved = conflict_copy_path(parent, target);
      if (fs.rename(temporary, *preserved)) preserved = temporary;
    }
    Status synced = sync_directory(fs, kSavingTicket, parent, target);
    AppError error = synced.ok() ? raced_write_conflict(fs, target, expected) : std::move(synced).error();
    if (preserved) error.with_context("preservedPath", display_path(*preserved));
    return error;
  }

  // The new bytes stay in place; the other writer's bytes are kept under a
  // name that tells what they are. Should even that rename fail, they are
  // still under the temporary name, and that is the name the user is given.
  std::filesystem::path preserved = conflict_copy_path(parent, target);
  if (fs.rename(temporary, preserved)) preserved = temporary;
  (void)sync_directory(fs, kSavingTicket, parent, target);
  return AppError::io("Restoring the displaced file", target, back)
      .with_context("preservedPath", display_path(preserved));
}

}  // namespace

std::string write_name_of(const std::filesystem::path& target) {
  const std::optional<std::string> last = last_component_of(target);
  if (!last || !support::is_valid_utf8(*last)) return "ticket.md";
  return *last;
}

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
  return write_durable_file(fs, action, temporary, target, bytes,
                            [&](int* fd) { return fs.create_new_file(temporary, 0666, fd); });
}

Status atomic_write(std::string_view action, const std::filesystem::path& target, std::string_view bytes) {
  return atomic_write(system_file_system(), action, target, bytes);
}

Status atomic_write(FileSystem& fs, std::string_view action, const std::filesystem::path& target,
                    std::string_view bytes) {
  WriteInFlight in_flight;
  TW_ASSIGN_OR_RETURN(const Sibling sibling, write_sibling(fs, action, target, bytes));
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
  const std::filesystem::path& parent = sibling.folder;
  const std::filesystem::path& temporary = sibling.temporary;
  run_write_hook(fs, seams, target, sibling);

  // This system's replacements of files in one folder wait for each other
  // from here until the displaced bytes are dealt with: while one of them
  // holds the other's bytes at the target for a moment, nobody else may take
  // those bytes for the current file. Without the lock (a file system that
  // refuses it) the write goes ahead as before. A lock held for longer than
  // any write takes (a stuck process) refuses the write instead of waiting
  // on it without end; nothing was changed.
  FolderLock lock(fs, parent);
  if (lock.busy()) {
    sibling.remove(fs);
    return busy_error("This ticket", target, kWritePatience);
  }

  // The file is looked at once more right before the exchange, and a file
  // that changed is refused without exchanging. An exchange puts our bytes
  // at the target for a moment even when they are given back: an editor
  // that reads them then bases its next save on bytes that are withdrawn,
  // and loses its own previous save. The check of the displaced bytes below
  // still catches a change that slips in between.
  std::string current;
  if (const std::error_code error = fs.read_file(target, &current)) {
    if (error == std::errc::no_such_file_or_directory) {
      sibling.remove(fs);
      return failed_exchange(error, target);
    }
    // Anything else is the exchange's to answer, as before.
  } else if (content_hash(current) != expected) {
    sibling.remove(fs);
    return raced_write_conflict(fs, target, expected);
  }

  if (const std::error_code error = fs.exchange(temporary, target)) {
    sibling.remove(fs);
    return failed_exchange(error, target);
  }

  // The target holds the new bytes; the temporary name holds what they
  // displaced.
  std::string displaced;
  if (const std::error_code error = fs.read_file(temporary, &displaced)) {
    return AppError::io(kSavingTicket, target, error).with_context("temporaryPath", display_path(temporary));
  }
  if (content_hash(displaced) == expected) {
    sibling.remove(fs);
    return sync_directory(fs, kSavingTicket, parent, target);
  }
  return give_back_displaced(fs, sibling, target, bytes, expected);
}

}  // namespace tarnwick::core::storage
