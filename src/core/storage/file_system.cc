#include "core/storage/file_system.h"

#include <sys/stat.h>

namespace tarnwick::core::storage {
namespace {

class NulPathCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.path"; }
  std::string message(int) const override { return "file name contained an unexpected NUL byte"; }
};

}  // namespace

std::error_code nul_in_path_error() {
  static const NulPathCategory category;
  return {1, category};
}

std::chrono::system_clock::time_point modification_time(const struct stat& seen) {
  const auto since_epoch = std::chrono::seconds(seen.st_mtim.tv_sec) + std::chrono::nanoseconds(seen.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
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
  return remove(folder_path / name);
}

std::error_code FileSystem::for_each_file_in(
    int /*folder*/, const std::filesystem::path& folder_path,
    const std::function<void(std::string_view name, std::chrono::system_clock::time_point modified)>& visit) {
  std::vector<DirectoryEntry> entries;
  if (const std::error_code error = list_directory(folder_path, &entries)) return error;
  for (const DirectoryEntry& entry : entries) {
    struct stat seen {};
    if (::lstat((folder_path / entry.name).c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
    visit(entry.name, modification_time(seen));
  }
  return {};
}

std::error_code FileSystem::read_file_in(int /*folder*/, const std::filesystem::path& folder_path,
                                         std::string_view relative, std::string* bytes) {
  return read_file(folder_path / relative, bytes);
}

std::error_code FileSystem::lock_folder_shared(const std::filesystem::path& path, int* fd) {
  return lock_folder(path, fd);
}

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

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

bool exists_following_links(const std::filesystem::path& path) {
  struct stat info {};
  return !holds_nul(path) && ::stat(path.c_str(), &info) == 0;
}

}  // namespace tarnwick::core::storage
