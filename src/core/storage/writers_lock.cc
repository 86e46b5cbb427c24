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
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "core/storage/file_system.h"
#include "core/storage/target_path.h"
#include "support/mutex.h"
#include "support/passwd_home.h"

namespace tarnwick::core::storage {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using error::system_error_text;

// Lock files per kind. A stuck holder delays only the folders that share
// its file, one in this many.
constexpr uint64_t kFilesPerKind = 1024;
constexpr std::chrono::milliseconds kLongestPause{16};
// A repair of the lock folder's entries takes a moment; one that waits
// longer than this for another repair gives up.
constexpr std::chrono::milliseconds kRepairPatience{1000};
// Attempts at opening a lock file, each after a repair of what stood there.
constexpr int kOpenAttempts = 3;
// A wait that starts this soon after another wait on the same lock file
// gave up continues that one.
constexpr std::chrono::milliseconds kSameWaitGap{1000};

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

// A folder (links followed) owned by `uid`; with `closed`, also with no
// bits for anyone else.
bool is_folder_of(const fs::path& path, uid_t uid, bool closed) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) return false;
  return !closed || (info.st_mode & 0077) == 0;
}

fs::path resolve_lock_folder(uid_t uid) {
  const std::optional<std::string> home = support::passwd_home(uid);
  if (home && home->starts_with('/') && is_folder_of(*home, uid, false)) {
    return fs::path(*home) / ".cache" / "io.tarnwick.desktop" / "locks";
  }
  const fs::path runtime = "/run/user/" + std::to_string(uid);
  if (is_folder_of(runtime, uid, true)) return runtime / "io.tarnwick.desktop-locks";
  return "/tmp/io.tarnwick.desktop-locks-" + std::to_string(uid);
}

std::string kind_of_entry(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "a symbolic link";
  if (S_ISFIFO(info.st_mode)) return "a named pipe";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISREG(info.st_mode)) return "a file";
  return "a device";
}

// A lock file this process may use: a regular file of its user's that
// nobody else may open.
bool is_usable_lock_file(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

std::error_code unavailable(LockFolderProblem* problem, const fs::path& folder, std::string reason) {
  if (problem != nullptr) *problem = {folder, std::move(reason)};
  return lock_unavailable_error();
}

// Removes what stands at `path` where the lock folder belongs, when it is
// not a folder (a file, a FIFO, a link): only a folder is ever made there,
// and unlink never removes one, so of two processes repairing at once
// neither removes the folder the other made.
void remove_non_folder(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) (void)::unlink(path.c_str());
}

// The lock folder, opened, made when missing, and repaired when something
// else stands where it belongs. Refused unless it is a real folder of this
// user's; nobody else may enter it.
std::error_code open_lock_folder(int* out, LockFolderProblem* problem) {
  const fs::path folder = lock_folder();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    remove_non_folder(folder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return unavailable(problem, folder, "it cannot be made: " + system_error_text(errno));
    }
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      return unavailable(problem, folder, kind_of_entry(info) + " stands there and cannot be removed");
    }
    if (::lstat(folder.c_str(), &info) == 0 && info.st_uid != ::geteuid()) {
      return unavailable(problem, folder, "it belongs to another account");
    }
    return unavailable(problem, folder, "it cannot be opened: " + system_error_text(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
    ::close(fd);
    return unavailable(problem, folder, "it belongs to another account");
  }
  // Ours, but opened up to others (by hand, or made under a loose mask by
  // an older program): closed again before anything is made in it.
  if ((info.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
    const int error = errno;
    ::close(fd);
    return unavailable(problem, folder, "it cannot be closed to other accounts: " + system_error_text(error));
  }
  *out = fd;
  return {};
}

// Takes `operation` on `fd`, polling until `deadline`; always tries once.
std::error_code flock_until(int fd, int operation, Clock::time_point deadline) {
  std::chrono::milliseconds pause{1};
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock_errno();
    const auto now = Clock::now();
    if (now >= deadline) return lock_busy_error();
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  return {};
}

// Removes the entry `name` of the lock folder when it is not a usable lock
// file. Repairs take turns through the folder's own lock, and the entry is
// looked at again under it: another process may have repaired it already
// and made the good lock file that must stay.
std::error_code repair_entry(int locks, const fs::path& folder, const std::string& name, LockFolderProblem* problem) {
  if (const std::error_code error = flock_until(locks, LOCK_EX, Clock::now() + kRepairPatience)) {
    return unavailable(problem, folder, "another repair of it did not finish");
  }
  std::error_code result;
  struct stat info {};
  if (::fstatat(locks, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !is_usable_lock_file(info)) {
    std::error_code removed;
    if (S_ISDIR(info.st_mode)) {
      fs::remove_all(folder / name, removed);
    } else if (::unlinkat(locks, name.c_str(), 0) != 0) {
      removed = lock_errno();
    }
    if (removed) {
      result = unavailable(problem, folder,
                           name + " in it is " + kind_of_entry(info) +
                               (info.st_uid != ::geteuid() ? " of another account" : "") +
                               " that cannot be removed: " + system_error_text(removed));
    }
  }
  (void)::flock(locks, LOCK_UN);
  return result;
}

// Opens (making it when missing) the lock file `name` in the lock folder,
// repairing what stands there instead.
std::error_code open_lock_file(int locks, const std::string& name, int* out, LockFolderProblem* problem) {
  const fs::path folder = lock_folder();
  int last_error = 0;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    const int file = ::openat(locks, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (file >= 0) {
      struct stat info {};
      if (::fstat(file, &info) == 0 && is_usable_lock_file(info)) {
        *out = file;
        return {};
      }
      ::close(file);
      last_error = 0;
    } else {
      last_error = errno;
      // Out of descriptors or memory: nothing in the folder to repair.
      if (last_error == EMFILE || last_error == ENFILE || last_error == ENOMEM) break;
    }
    if (const std::error_code error = repair_entry(locks, folder, name, problem)) return error;
  }
  return unavailable(problem, folder,
                     name + " in it cannot be used" + (last_error != 0 ? ": " + system_error_text(last_error) : ""));
}

// Where this process last gave up on a lock file that stayed held: each
// wait that follows soon after continues the one that gave up.
class GiveUps {
 public:
  // When a wait on `name` starting now began.
  Clock::time_point start(const std::string& name, Clock::time_point now) {
    support::MutexLock lock(mutex_);
    const auto it = held_.find(name);
    if (it == held_.end() || now - it->second.last > kSameWaitGap) return now;
    return it->second.first;
  }
  void gave_up(const std::string& name, Clock::time_point began, Clock::time_point now) {
    support::MutexLock lock(mutex_);
    held_[name] = {began, now};
  }
  void took(const std::string& name) {
    support::MutexLock lock(mutex_);
    held_.erase(name);
  }

 private:
  struct Wait {
    Clock::time_point first;
    Clock::time_point last;
  };
  support::Mutex mutex_;
  std::map<std::string, Wait> held_ TW_GUARDED_BY(mutex_);
};

// The lock folder, found once for each user this process runs as (a test's
// child process may become another user after the folder was found).
class FoundFolder {
 public:
  fs::path for_user(uid_t uid) {
    support::MutexLock lock(mutex_);
    if (uid != uid_ || folder_.empty()) {
      folder_ = resolve_lock_folder(uid);
      uid_ = uid;
    }
    return folder_;
  }

 private:
  support::Mutex mutex_;
  uid_t uid_ TW_GUARDED_BY(mutex_) = static_cast<uid_t>(-1);
  fs::path folder_ TW_GUARDED_BY(mutex_);
};

GiveUps& give_ups() {
  static GiveUps* const waits = new GiveUps();
  return *waits;
}

}  // namespace

std::error_code lock_busy_error() { return std::make_error_code(std::errc::resource_unavailable_try_again); }

bool is_lock_busy(const std::error_code& error) { return error == std::errc::resource_unavailable_try_again; }

std::error_code lock_unavailable_error() { return std::make_error_code(std::errc::no_lock_available); }

bool is_lock_unavailable(const std::error_code& error) { return error == std::errc::no_lock_available; }

fs::path lock_folder() {
  static FoundFolder* const found = new FoundFolder();
  return found->for_user(::geteuid());
}

std::error_code take_writers_lock(LockKind kind, const fs::path& folder, LockMode mode,
                                  std::chrono::milliseconds patience, int* fd, LockFolderProblem* problem) {
  if (holds_nul(folder)) return nul_in_path_error();
  struct stat identity {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &identity) != 0) return lock_errno();

  int locks = -1;
  if (const std::error_code error = open_lock_folder(&locks, problem)) return error;
  const std::string name = lock_file_name(kind, identity);
  int file = -1;
  const std::error_code opened = open_lock_file(locks, name, &file, problem);
  ::close(locks);
  if (opened) return opened;

  const auto began = give_ups().start(name, Clock::now());
  const std::error_code error = flock_until(file, mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH, began + patience);
  if (is_lock_busy(error)) {
    give_ups().gave_up(name, began, Clock::now());
  } else if (!error) {
    give_ups().took(name);
  }
  if (error) {
    ::close(file);
    if (is_lock_busy(error)) return error;
    return unavailable(problem, lock_folder(), name + " in it takes no lock: " + system_error_text(error));
  }
  *fd = file;
  return {};
}

WritersLock::WritersLock(LockKind kind, const fs::path& folder, LockMode mode, std::chrono::milliseconds patience)
    : patience_(patience) {
  error_ = take_writers_lock(kind, folder, mode, patience, &fd_, &problem_);
  if (error_) fd_ = -1;
}

WritersLock::~WritersLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status WritersLock::refusal(std::string_view subject, const fs::path& path) const {
  if (busy()) return busy_error(subject, path, patience_);
  if (unavailable()) return lock_unavailable_error(subject, path, problem_);
  return {};
}

AppError busy_error(std::string_view subject, const fs::path& path, std::chrono::milliseconds patience) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
  return AppError(ErrorCode::kIo,
                  std::string(subject) + " is busy: another Tarnwick program has been writing to it for more than " +
                      std::to_string(seconds) + " seconds. Nothing was written; try again in a moment.",
                  true)
      .with_context("path", display_path(path))
      .with_context("busy", "true");
}

AppError lock_unavailable_error(std::string_view subject, const fs::path& path, const LockFolderProblem& problem) {
  return AppError(ErrorCode::kIo,
                  std::string(subject) + " was not changed: Tarnwick's lock folder " + display_path(problem.folder) +
                      " cannot be used (" + problem.reason +
                      "), and without its lock a change another Tarnwick program makes at the same moment could be "
                      "lost. Nothing was written; fix or remove that folder, then try again.",
                  true)
      .with_context("path", display_path(path))
      .with_context("lockFolder", display_path(problem.folder))
      .with_context("lockProblem", problem.reason);
}

}  // namespace tarnwick::core::storage
