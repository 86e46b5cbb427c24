// The Linux file layer: renameat2 for exchange and no-replace renames, fsync
// for files and folders, O_NOFOLLOW|O_NONBLOCK opens for reading back,
// getdents64 for the listing of large folders.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/file_system.h"
#include "core/storage/writers_lock.h"
#include "support/parallel.h"

namespace tarnwick::core::storage {
namespace {

// Big enough for a tickets folder of about 8,000 tickets in one read.
constexpr size_t kListingBufferSize = 256 * 1024;
// Below this many folders per thread, fewer threads (or none) look faster.
constexpr size_t kFoldersPerLooker = 256;

std::error_code last_error() { return {errno, std::system_category()}; }

std::error_code check(int rc) { return rc == 0 ? std::error_code() : last_error(); }

DirectoryEntry::Kind kind_from_mode(mode_t mode) {
  if (S_ISDIR(mode)) return DirectoryEntry::Kind::kDirectory;
  if (S_ISREG(mode)) return DirectoryEntry::Kind::kRegularFile;
  if (S_ISLNK(mode)) return DirectoryEntry::Kind::kSymlink;
  return DirectoryEntry::Kind::kOther;
}

DirectoryEntry::Kind kind_of(DIR* folder, const dirent* entry) {
  switch (entry->d_type) {
    case DT_DIR:
      return DirectoryEntry::Kind::kDirectory;
    case DT_REG:
      return DirectoryEntry::Kind::kRegularFile;
    case DT_LNK:
      return DirectoryEntry::Kind::kSymlink;
    case DT_UNKNOWN: {
      // Some file systems do not fill in the type; ask for it without
      // following a link.
      struct stat info {};
      if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return DirectoryEntry::Kind::kUnknown;
      }
      return kind_from_mode(info.st_mode);
    }
    default:
      return DirectoryEntry::Kind::kOther;
  }
}

// A name inside a folder as a C string for the *at calls; a NUL byte in it
// is refused, since the system would silently cut the name there. A short
// one (a ticket's "<key>/ticket.md") stays on the stack: copying it to the
// heap would be the one allocation of a row's read.
class EntryName {
 public:
  std::error_code assign(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return nul_in_path_error();
    on_stack_ = name.size() < sizeof short_;
    if (on_stack_) {
      name.copy(short_, name.size());
      short_[name.size()] = '\0';
    } else {
      long_.assign(name);
    }
    return {};
  }
  const char* c_str() const { return on_stack_ ? short_ : long_.c_str(); }

 private:
  char short_[256];
  std::string long_;
  bool on_stack_ = true;
};

// Reads the rest of the regular file `fd` into `bytes`, whose room is used
// again, `info` being its fstat; anything but a regular file is refused
// (EISDIR for a folder, EINVAL otherwise). The bytes are read straight into
// `bytes` with room for one more than fstat said: a file still of that size
// is read by one call, which comes back one byte short. Only a read that
// gives the size fstat said ends there; a file that grew or a short read
// goes on to the read that finds the end. On failure `bytes` holds what was
// read before it.
std::error_code read_opened_file(int fd, const struct stat& info, std::string* bytes) {
  if (!S_ISREG(info.st_mode)) return {S_ISDIR(info.st_mode) ? EISDIR : EINVAL, std::system_category()};
  const size_t expected = static_cast<size_t>(info.st_size);
  bytes->resize(expected + 1);
  size_t length = 0;
  std::error_code error;
  for (;;) {
    if (length == bytes->size()) bytes->resize(bytes->size() * 2);
    const ssize_t n = ::read(fd, bytes->data() + length, bytes->size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = last_error();
      break;
    }
    length += static_cast<size_t>(n);
    if (n == 0 || (length == expected && length < bytes->size())) break;
  }
  bytes->resize(length);
  return error;
}

// renameat2 of two names in one folder.
std::error_code rename_in_folder(int folder, std::string_view from, std::string_view to, unsigned flags) {
  EntryName a;
  EntryName b;
  if (const std::error_code error = a.assign(from)) return error;
  if (const std::error_code error = b.assign(to)) return error;
  return check(::renameat2(folder, a.c_str(), folder, b.c_str(), flags));
}

class LinuxFileSystem final : public FileSystem {
 public:
  std::error_code create_new_file(const std::filesystem::path& path, mode_t mode, int* fd) override {
    if (holds_nul(path)) return nul_in_path_error();
    const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (opened < 0) return last_error();
    *fd = opened;
    return {};
  }

  std::error_code open_folder(const std::filesystem::path& path, int* folder) override {
    if (holds_nul(path)) return nul_in_path_error();
    const int opened = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return last_error();
    *folder = opened;
    return {};
  }

  std::error_code create_new_file_in(int folder, const std::filesystem::path& /*folder_path*/, std::string_view name,
                                     mode_t mode, int* fd) override {
    const std::string file(name);
    if (file.find('\0') != std::string::npos) return nul_in_path_error();
    const int opened = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (opened < 0) return last_error();
    *fd = opened;
    return {};
  }

  std::error_code remove_in(int folder, const std::filesystem::path& /*folder_path*/, std::string_view name) override {
    const std::string file(name);
    if (file.find('\0') != std::string::npos) return nul_in_path_error();
    return check(::unlinkat(folder, file.c_str(), 0));
  }

  std::error_code remove_folder_in(int folder, const std::filesystem::path& /*folder_path*/,
                                   std::string_view name) override {
    const std::string entry(name);
    if (entry.find('\0') != std::string::npos) return nul_in_path_error();
    return check(::unlinkat(folder, entry.c_str(), AT_REMOVEDIR));
  }

  std::error_code for_each_file_in(
      int folder, const std::filesystem::path& /*folder_path*/,
      const std::function<void(std::string_view name, std::chrono::system_clock::time_point changed)>& visit) override {
    // The handle is for lookups only; the folder is listed through one
    // opened from it, so it is the same folder wherever it is by now.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return last_error();
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(listing), ::closedir);
    if (!stream) {
      const std::error_code error = last_error();
      ::close(listing);
      return error;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
      struct stat seen {};
      if (::fstatat(listing, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(seen.st_mode)) {
        visit(entry->d_name, change_time(seen));
      }
      errno = 0;
    }
    return errno == 0 ? std::error_code() : last_error();
  }

  std::error_code read_file_in(int folder, const std::filesystem::path& /*folder_path*/, std::string_view name,
                               FinalLink final_link, FileRead* read) override {
    EntryName file;
    if (const std::error_code error = file.assign(name)) return error;
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (final_link == FinalLink::kRefuse ? O_NOFOLLOW : 0);
    const int fd = ::openat(folder, file.c_str(), flags);
    if (fd < 0) return last_error();
    struct stat info {};
    std::error_code error = check(::fstat(fd, &info));
    if (!error) {
      read->opened = stamp_of(info);
      error = read_opened_file(fd, info, &read->bytes);
    }
    if (!error) error = check(::fstat(fd, &info));
    if (!error) {
      read->finished = stamp_of(info);
      read->changed_ns = static_cast<int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    }
    struct statx born {};
    if (!error && ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME) != 0) {
      read->born_ns = static_cast<int64_t>(born.stx_btime.tv_sec) * 1'000'000'000 + born.stx_btime.tv_nsec;
    }
    ::close(fd);
    if (!error) error = check(::fstat(folder, &info));
    if (!error) read->folder_modified_ns = stamp_of(info).modified_ns;
    return error;
  }

  std::error_code exchange_in(int folder, const std::filesystem::path& /*folder_path*/, std::string_view first,
                              std::string_view second) override {
    return rename_in_folder(folder, first, second, RENAME_EXCHANGE);
  }

  std::error_code rename_in(int folder, const std::filesystem::path& /*folder_path*/, std::string_view from,
                            std::string_view to) override {
    return rename_in_folder(folder, from, to, 0);
  }

  std::error_code mode_of_in(int folder, const std::filesystem::path& /*folder_path*/, std::string_view name,
                             mode_t* mode) override {
    EntryName file;
    if (const std::error_code error = file.assign(name)) return error;
    struct stat info {};
    if (::fstatat(folder, file.c_str(), &info, 0) != 0) return last_error();
    *mode = info.st_mode & 07777;
    return {};
  }

  std::error_code open_directory_in(int folder, const std::filesystem::path& /*folder_path*/, int* fd) override {
    const int opened = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return last_error();
    *fd = opened;
    return {};
  }

  // The lock is named by the folder's identity, which the handle's own
  // entry in /proc gives wherever the folder is now; without /proc, by the
  // path.
  std::error_code lock_folder_in(int folder, const std::filesystem::path& folder_path, int* fd) override {
    const std::filesystem::path itself = "/proc/self/fd/" + std::to_string(folder);
    struct stat info {};
    const bool through_handle = ::stat(itself.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return lock_folder(through_handle ? itself : folder_path, fd);
  }

  std::error_code write_some(int fd, std::string_view bytes, size_t* written) override {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) return last_error();
    *written = static_cast<size_t>(n);
    return {};
  }

  std::error_code sync(int fd) override { return check(::fsync(fd)); }

  std::error_code set_mode(int fd, mode_t mode) override { return check(::fchmod(fd, mode)); }

  std::error_code close(int fd) override { return check(::close(fd)); }

  std::error_code open_directory(const std::filesystem::path& path, int* fd) override {
    if (holds_nul(path)) return nul_in_path_error();
    const int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return last_error();
    *fd = opened;
    return {};
  }

  std::error_code mode_of(const std::filesystem::path& path, mode_t* mode) override {
    if (holds_nul(path)) return nul_in_path_error();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return last_error();
    *mode = info.st_mode & 07777;
    return {};
  }

  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (holds_nul(from) || holds_nul(to)) return nul_in_path_error();
    return check(::rename(from.c_str(), to.c_str()));
  }

  std::error_code exchange(const std::filesystem::path& first, const std::filesystem::path& second) override {
    if (holds_nul(first) || holds_nul(second)) return nul_in_path_error();
    return check(::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE));
  }

  std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (holds_nul(from) || holds_nul(to)) return nul_in_path_error();
    return check(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
  }

  std::error_code make_directory(const std::filesystem::path& path, mode_t mode) override {
    if (holds_nul(path)) return nul_in_path_error();
    return check(::mkdir(path.c_str(), mode));
  }

  std::error_code list_directory(const std::filesystem::path& path, std::vector<DirectoryEntry>* entries) override {
    if (holds_nul(path)) return nul_in_path_error();
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return last_error();
    std::vector<DirectoryEntry> found;
    std::error_code error;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) {
        if (errno != 0) error = last_error();
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      found.push_back({std::string(name), kind_of(folder, entry)});
    }
    ::closedir(folder);
    if (!error) *entries = std::move(found);
    return error;
  }

  std::error_code lock_folder(const std::filesystem::path& path, int* fd) override {
    return take_writers_lock(LockKind::kTicket, path, LockMode::kExclusive, kWritePatience, fd);
  }

  std::error_code lock_folder_shared(const std::filesystem::path& path, int* fd) override {
    return take_writers_lock(LockKind::kTicket, path, LockMode::kShared, kReadPatience, fd);
  }

  // One listing of the folder, and one fstatat of "<name>/<file_name>" per
  // folder in it: no folder below is opened. The folder itself was checked
  // not to be a link, so the fstatat follows no link below `path`.
  std::error_code list_folders_holding(const std::filesystem::path& path, std::string_view file_name,
                                       std::vector<std::string>* names) override {
    if (holds_nul(path)) return nul_in_path_error();
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return last_error();
    const int folder_fd = ::dirfd(folder);
    std::vector<std::string> folders;
    std::error_code error;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) {
        if (errno != 0) error = last_error();
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (kind_of(folder, entry) == DirectoryEntry::Kind::kDirectory) folders.emplace_back(name);
    }
    if (!error) {
      // One look at each folder's file, spread over a few threads: on a
      // large project these are the better part of the listing, and the
      // index waits for the whole list before it reads anything.
      std::vector<char> holds(folders.size(), 0);
      support::for_each_index(folders.size(),
                              [&](size_t i) {
                                const std::string inner = folders[i] + "/" + std::string(file_name);
                                struct stat info {};
                                holds[i] = ::fstatat(folder_fd, inner.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                           S_ISREG(info.st_mode);
                              },
                              {.per_thread = kFoldersPerLooker});
      std::vector<std::string> found;
      found.reserve(folders.size());
      for (size_t i = 0; i < folders.size(); ++i) {
        if (holds[i]) found.push_back(std::move(folders[i]));
      }
      *names = std::move(found);
    }
    ::closedir(folder);
    return error;
  }

  // Whole runs of entries at a time straight from getdents64 into one
  // buffer, each name looked at where it lies.
  std::error_code for_each_folder(const std::filesystem::path& path,
                                  const std::function<void(std::string_view name)>& visit) override {
    if (holds_nul(path)) return nul_in_path_error();
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return last_error();
    const std::unique_ptr<char[]> buffer(new char[kListingBufferSize]);
    std::error_code error;
    for (;;) {
      const ssize_t length = ::getdents64(folder, buffer.get(), kListingBufferSize);
      if (length < 0 && errno == EINTR) continue;
      if (length < 0) error = last_error();
      if (length <= 0) break;
      for (ssize_t offset = 0; offset < length;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + offset);
        offset += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_UNKNOWN) {
          // Some file systems do not fill in the type.
          struct stat info {};
          if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
        } else if (entry->d_type != DT_DIR) {
          continue;
        }
        visit(name);
      }
    }
    ::close(folder);
    return error;
  }

  std::error_code remove(const std::filesystem::path& path) override {
    if (holds_nul(path)) return nul_in_path_error();
    if (::unlink(path.c_str()) == 0) return {};
    if (errno != EISDIR && errno != EPERM) return last_error();
    // unlink refuses folders (EISDIR, or EPERM on some file systems).
    return check(::rmdir(path.c_str()));
  }

  std::error_code read_file(const std::filesystem::path& path, std::string* bytes) override {
    return read_regular_file(path, FinalLink::kRefuse, bytes);
  }

  std::error_code read_file_below(int folder, const std::filesystem::path& /*folder_path*/, std::string_view relative,
                                  std::string* bytes) override {
    EntryName name;
    if (const std::error_code error = name.assign(relative)) return error;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return last_error();
    struct stat info {};
    std::error_code error = check(::fstat(fd, &info));
    if (!error) error = read_opened_file(fd, info, bytes);
    ::close(fd);
    return error;
  }
};

}  // namespace

std::error_code read_regular_file(const std::filesystem::path& path, FinalLink final_link, std::string* bytes) {
  if (holds_nul(path)) return nul_in_path_error();
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (final_link == FinalLink::kRefuse ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return last_error();
  struct stat info {};
  std::string out;
  std::error_code error = check(::fstat(fd, &info));
  if (!error) error = read_opened_file(fd, info, &out);
  ::close(fd);
  if (!error) *bytes = std::move(out);
  return error;
}

FileSystem& system_file_system() {
  static LinuxFileSystem* const instance = new LinuxFileSystem();
  return *instance;
}

}  // namespace tarnwick::core::storage
