// The lock files are flock(2)ed; a bounded wait polls with LOCK_NB, since
// a blocking flock cannot be given a deadline without a signal.
#include "core/storage/writers_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "core/storage/file_system.h"
#include "core/storage/target_path.h"
#include "support/passwd_home.h"

namespace tarnwick::core::storage {
namespace {

// Lock files per kind. A stuck holder delays only the folders that share
// its file, one in this many.
constexpr uint64_t kFilesPerKind = 1024;
constexpr std::chrono::milliseconds kLongestPause{16};

std::error_code lock_errno() { return {errno, std::system_category()}; }

std::string_view lock_kind_name(LockKind kind) {
  switch (kind) {
    case LockKind::kTicket:
      return "ticket";
    case LockKind::kProjectFile:
      return "project";
    case LockKind::kRegistry:
      return "registry";
  }
  return "other";
}

// splitmix64's finaliser: nearby inode numbers land in unrelated files.
uint64_t spread_bits(uint64_t value) {
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

std::string lock_file_name(LockKind kind, const struct stat& folder) {
  const uint64_t slot =
      spread_bits(spread_bits(static_cast<uint64_t>(folder.st_dev)) ^ static_cast<uint64_t>(folder.st_ino));
  char number[8];
  std::snprintf(number, sizeof number, "%03llx", static_cast<unsigned long long>(slot % kFilesPerKind));
  return std::string(lock_kind_name(kind)) + "-" + number + ".lock";
}

std::optional<std::filesystem::path> resolve_lock_folder() {
  const std::optional<std::string> home = support::passwd_home(::geteuid());
  if (!home || !home->starts_with('/')) return std::nullopt;
  return std::filesystem::path(*home) / ".cache" / "io.tarnwick.desktop" / "locks";
}

// The lock folder, opened, made when missing. Refused unless it is a real
// folder of this user's; nobody else may enter it.
std::error_code open_lock_folder(int* out) {
  const std::optional<std::filesystem::path> folder = lock_folder();
  if (!folder) return std::make_error_code(std::errc::no_such_file_or_directory);
  int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(folder->parent_path(), ec);
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return lock_errno();
    fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return lock_errno();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
    ::close(fd);
    return std::make_error_code(std::errc::permission_denied);
  }
  // Ours, but opened up to others (by hand, or made under a loose mask by
  // an older program): closed again before anything is made in it.
  if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
    const std::error_code error = lock_errno();
    ::close(fd);
    return error;
  }
  *out = fd;
  return {};
}

}  // namespace

std::error_code lock_busy_error() { return std::make_error_code(std::errc::resource_unavailable_try_again); }

bool is_lock_busy(const std::error_code& error) { return error == std::errc::resource_unavailable_try_again; }

std::optional<std::filesystem::path> lock_folder() {
  static const std::optional<std::filesystem::path> folder = resolve_lock_folder();
  return folder;
}

std::error_code take_writers_lock(LockKind kind, const std::filesystem::path& folder, LockMode mode,
                                  std::chrono::milliseconds patience, int* fd) {
  if (holds_nul(folder)) return nul_in_path_error();
  struct stat identity {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &identity) != 0) return lock_errno();

  int locks = -1;
  if (const std::error_code error = open_lock_folder(&locks)) return error;
  const std::string name = lock_file_name(kind, identity);
  const int file = ::openat(locks, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const std::error_code opened = file < 0 ? lock_errno() : std::error_code();
  ::close(locks);
  if (opened) return opened;
  struct stat info {};
  if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(file);
    return std::make_error_code(std::errc::permission_denied);
  }

  const int operation = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause{1};
  while (::flock(file, operation) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      const std::error_code error = lock_errno();
      ::close(file);
      return error;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::close(file);
      return lock_busy_error();
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  *fd = file;
  return {};
}

WritersLock::WritersLock(LockKind kind, const std::filesystem::path& folder, LockMode mode,
                         std::chrono::milliseconds patience)
    : error_(take_writers_lock(kind, folder, mode, patience, &fd_)) {
  if (error_) fd_ = -1;
}

WritersLock::~WritersLock() {
  if (fd_ >= 0) ::close(fd_);
}

AppError busy_error(std::string_view subject, const std::filesystem::path& path, std::chrono::milliseconds patience) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
  return AppError(ErrorCode::kIo,
                  std::string(subject) + " is busy: another Tarnwick program has been writing to it for more than " +
                      std::to_string(seconds) + " seconds. Nothing was written; try again in a moment.",
                  true)
      .with_context("path", display_path(path))
      .with_context("busy", "true");
}

}  // namespace tarnwick::core::storage
