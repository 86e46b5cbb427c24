/*
 * Supplies the path-based defaults of FileSystem, along with helpers for file stamps and for paths
 * holding a NUL byte. The calls that take a folder handle mostly ignore it, join folder_path with
 * the name and go through the matching path operation, so an implementation gets them by providing
 * the path operations alone. They therefore follow the path as it stands at the moment of the
 * call; is_folder_at is the one that compares the handle with it. The listing helpers are built on
 * list_directory in the same way.
 */
#include "core/storage/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <thread>

namespace tarnwick::core::storage {
namespace {

// A category of its own keeps this error apart from errno values: its code 1 does not compare
// equal to EPERM.
class NulPathCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.path"; }
  std::string message(int) const override { return "file name contained an unexpected NUL byte"; }
};

}  // namespace

std::error_code nul_in_path_error() {
  // Static because an error_code keeps only a pointer to its category, and categories compare by
  // address. The value is 1 since 0 would read as success.
  static const NulPathCategory category;
  return {1, category};
}

std::chrono::system_clock::time_point modification_time(const struct stat& seen) {
  const auto since_epoch = std::chrono::seconds(seen.st_mtim.tv_sec) + std::chrono::nanoseconds(seen.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

// Based on ctime, which also moves when a file's mode or links change, where modification_time
// follows the content alone.
std::chrono::system_clock::time_point change_time(const struct stat& seen) {
  const auto since_epoch = std::chrono::seconds(seen.st_ctim.tv_sec) + std::chrono::nanoseconds(seen.st_ctim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

FileStamp stamp_of(const struct stat& seen) {
  return {static_cast<uint64_t>(seen.st_size),
          static_cast<int64_t>(seen.st_mtim.tv_sec) * 1'000'000'000 + seen.st_mtim.tv_nsec};
}

std::error_code FileSystem::open_folder(const std::filesystem::path& path, int* folder) {
  return open_directory(path, folder);
}

std::error_code FileSystem::create_new_file_in(int /*folder*/, const std::filesystem::path& folder_path,
                                               std::string_view name, mode_t mode, int* fd) {
  return create_new_file(folder_path / name, mode, fd);
}

std::error_code FileSystem::remove_in(int /*folder*/, const std::filesystem::path& folder_path, std::string_view name) {
  return remove(folder_path / name);
}

std::error_code FileSystem::remove_folder_in(int /*folder*/, const std::filesystem::path& folder_path,
                                             std::string_view name) {
  // Goes through the same remove as a file does, so an implementation relying on this default
  // needs a remove that accepts folders.
  return remove(folder_path / name);
}

// The listing is complete before the first visit, so visit may remove files as it goes. If listing
// fails, nothing is visited.
std::error_code FileSystem::for_each_file_in(
    int /*folder*/, const std::filesystem::path& folder_path,
    const std::function<void(std::string_view name, std::chrono::system_clock::time_point changed)>& visit) {
  std::vector<DirectoryEntry> entries;
  if (const std::error_code error = list_directory(folder_path, &entries)) return error;
  for (const DirectoryEntry& entry : entries) {
    struct stat seen {};
    // lstat does not follow a symbolic link, so links are passed over along with folders. A file
    // that vanished after the listing is skipped, not reported as an error.
    if (::lstat((folder_path / entry.name).c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
    visit(entry.name, change_time(seen));
  }
  return {};
}

namespace {

std::error_code stat_of(const std::filesystem::path& path, FinalLink final_link, struct stat* seen) {
  const int rc = final_link == FinalLink::kFollow ? ::stat(path.c_str(), seen) : ::lstat(path.c_str(), seen);
  return rc == 0 ? std::error_code() : std::error_code(errno, std::system_category());
}

}  // namespace

// Takes a stamp before and after the read so the caller can tell whether the file changed
// meanwhile: a size of 3 in opened and 7 in finished means the bytes may mix two states. On an
// error, the fields filled so far keep their new values.
std::error_code FileSystem::read_file_in(int /*folder*/, const std::filesystem::path& folder_path,
                                         std::string_view name, FinalLink final_link, FileRead* read) {
  const std::filesystem::path path = folder_path / name;
  // Checked first because stat takes a C string: a name of "a", NUL, "b" would silently stand for
  // "a".
  if (holds_nul(path)) return nul_in_path_error();
  struct stat seen {};
  if (const std::error_code error = stat_of(path, final_link, &seen)) return error;
  read->opened = stamp_of(seen);
  if (const std::error_code error = read_regular_file(path, final_link, &read->bytes)) return error;
  if (const std::error_code error = stat_of(path, final_link, &seen)) return error;
  read->finished = stamp_of(seen);
  // The folder's time is read last, so it covers entries added or renamed while the file was being
  // read.
  if (const std::error_code error = stat_of(folder_path, FinalLink::kFollow, &seen)) return error;
  read->folder_modified_ns = stamp_of(seen).modified_ns;
  return {};
}

std::error_code FileSystem::exchange_in(int /*folder*/, const std::filesystem::path& folder_path,
                                        std::string_view first, std::string_view second) {
  return exchange(folder_path / first, folder_path / second);
}

std::error_code FileSystem::rename_in(int /*folder*/, const std::filesystem::path& folder_path, std::string_view from,
                                      std::string_view to) {
  return rename(folder_path / from, folder_path / to);
}

std::error_code FileSystem::mode_of_in(int /*folder*/, const std::filesystem::path& folder_path, std::string_view name,
                                       mode_t* mode) {
  return mode_of(folder_path / name, mode);
}

std::error_code FileSystem::open_directory_in(int /*folder*/, const std::filesystem::path& folder_path, int* fd) {
  return open_directory(folder_path, fd);
}

std::error_code FileSystem::lock_folder_in(int /*folder*/, const std::filesystem::path& folder_path, int* fd) {
  return lock_folder(folder_path, fd);
}

bool FileSystem::is_folder_at(int folder, const std::filesystem::path& folder_path) {
  struct stat held {};
  struct stat there {};
  // Device and inode together identify a folder, so this turns false once another folder has been
  // put at the path, even under the same name. A failed stat on either side also gives false.
  return !holds_nul(folder_path) && ::fstat(folder, &held) == 0 && ::stat(folder_path.c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

std::chrono::system_clock::time_point FileSystem::now() { return std::chrono::system_clock::now(); }

void FileSystem::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::error_code FileSystem::read_file_below(int /*folder*/, const std::filesystem::path& folder_path,
                                            std::string_view relative, std::string* bytes) {
  return read_file(folder_path / relative, bytes);
}

std::error_code FileSystem::lock_folder_shared(const std::filesystem::path& path, int* fd) {
  // The fallback takes the ordinary lock, so callers must not count on two shared holders getting
  // in together.
  return lock_folder(path, fd);
}

// Results are collected in a local list, so *names is left untouched when the outer listing fails
// and is replaced, not extended, on success.
std::error_code FileSystem::list_folders_holding(const std::filesystem::path& path, std::string_view file_name,
                                                 std::vector<std::string>* names) {
  std::vector<DirectoryEntry> folders;
  if (const std::error_code error = list_directory(path, &folders)) return error;
  std::vector<std::string> found;
  for (DirectoryEntry& folder : folders) {
    if (folder.kind != DirectoryEntry::Kind::kDirectory) continue;
    std::vector<DirectoryEntry> entries;
    if (list_directory(path / folder.name, &entries)) continue;  // an unreadable folder holds nothing
    for (const DirectoryEntry& entry : entries) {
      if (entry.kind == DirectoryEntry::Kind::kRegularFile && entry.name == file_name) {
        // Moving the name out is fine because the break ends the last use of this folder; it also
        // keeps a folder from being added twice.
        found.push_back(std::move(folder.name));
        break;
      }
    }
  }
  *names = std::move(found);
  return {};
}

std::error_code FileSystem::for_each_folder(const std::filesystem::path& path,
                                            const std::function<void(std::string_view name)>& visit) {
  std::vector<DirectoryEntry> entries;
  if (const std::error_code error = list_directory(path, &entries)) return error;
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind == DirectoryEntry::Kind::kDirectory) visit(entry.name);
  }
  return {};
}

// Searches the native string, which keeps its full length; c_str() would seem to end at the first
// NUL.
bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

bool exists_following_links(const std::filesystem::path& path) {
  struct stat info {};
  // False for a dangling link, and also when stat fails for another reason, such as a parent
  // folder that may not be searched.
  return !holds_nul(path) && ::stat(path.c_str(), &info) == 0;
}

}  // namespace tarnwick::core::storage
