#include "watcher/inotify_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error/error.h"
#include "support/parallel.h"

namespace tarnwick::watcher {

namespace {

// The ticket folders' watches are added on up to this many threads, one for
// every this many folders.
constexpr unsigned kWatchThreads = 4;
constexpr size_t kWatchesPerThread = 512;

constexpr uint32_t kFolderMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr uint32_t kTicketsMask = kFolderMask | IN_DELETE_SELF | IN_MOVE_SELF;
// Only the tickets folder's own comings and goings matter up there.
constexpr uint32_t kParentMask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR | IN_DONT_FOLLOW;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

int new_instance() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

class InotifyWatch final : public engine::FileWatch {
 public:
  InotifyWatch(int fd, int stop_fd, std::filesystem::path tickets_folder, engine::SignalSender sender,
               InotifyCalls calls)
      : fd_(fd),
        stop_fd_(stop_fd),
        tickets_(std::move(tickets_folder)),
        sender_(std::move(sender)),
        calls_(std::move(calls)) {}

  ~InotifyWatch() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      (void)!::write(stop_fd_, &one, sizeof one);
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    ::close(stop_fd_);
  }

  // Arms the watches; the tickets folder must be there.
  Status arm_first() {
    watch_parent();
    if (int error = arm(); error != 0) return AppError(ErrorCode::kIo, system_text(error), true);
    return {};
  }

  void start() {
    thread_ = std::thread([this] {
      (void)pthread_setname_np(pthread_self(), "tw-inotify");
      run();
    });
  }

 private:
  void send_path(const std::filesystem::path& path) { sender_(engine::FileEvent{{path}}); }
  void send_lost(std::errc cause, std::string message) {
    sender_(engine::FileEventError{std::make_error_code(cause), std::move(message)});
  }

  void watch_parent() {
    if (parent_wd_ >= 0) return;
    parent_wd_ = inotify_add_watch(fd_, tickets_.parent_path().c_str(), kParentMask);
  }

  // Watches the tickets folder and every ticket folder in it; 0 or errno.
  int arm() {
    const int wd = inotify_add_watch(fd_, tickets_.c_str(), kTicketsMask);
    if (wd < 0) return errno;
    root_wd_ = wd;
    watch_ticket_folders();
    return 0;
  }

  // Adds the watches of ticket folders that have none yet (after arming, or
  // when a full queue may have hidden their creation).
  //
  // Read with readdir rather than a directory iterator, and the watches
  // added on a few threads: a large project has thousands of folders, and
  // each watch is a lookup of the folder's whole path in the kernel, which
  // the threads share out. What the watches are keyed by stays a plain text:
  // taking each path apart into its components, as std::filesystem::path
  // does, cost as much as the watches themselves.
  void watch_ticket_folders() {
    std::vector<std::string> folders;
    DIR* listing = ::opendir(tickets_.c_str());
    if (listing == nullptr) return;
    for (;;) {
      const dirent* entry = ::readdir(listing);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // A folder, not a link to one.
      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        folder = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
      }
      if (!folder) continue;
      std::string path = ticket_folder_path(name);
      if (!wd_by_path_.contains(path)) folders.push_back(std::move(path));
    }
    ::closedir(listing);

    struct Added {
      int wd = -1;
      int error = 0;
    };
    std::vector<Added> added(folders.size());
    support::for_each_index(folders.size(),
                            [&](size_t i) {
                              added[i].wd = inotify_add_watch(fd_, folders[i].c_str(), kFolderMask);
                              if (added[i].wd < 0) added[i].error = errno;
                            },
                            {.per_thread = kWatchesPerThread, .max_threads = kWatchThreads});
    for (size_t i = 0; i < folders.size(); ++i) keep_watch(std::move(folders[i]), added[i].wd, added[i].error);
  }

  void watch_ticket_folder(std::string_view name) {
    std::string folder = ticket_folder_path(name);
    if (wd_by_path_.contains(folder)) return;
    const int wd = inotify_add_watch(fd_, folder.c_str(), kFolderMask);
    keep_watch(std::move(folder), wd, wd < 0 ? errno : 0);
  }

  std::string ticket_folder_path(std::string_view name) const {
    std::string path = tickets_.native();
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
  }

  // Records the watch `inotify_add_watch` gave for `folder` (or its errno).
  void keep_watch(std::string folder, int wd, int error) {
    if (wd < 0) {
      // A folder gone again is nothing to watch; a full watch table means
      // this ticket's changes go unseen, which is a loss like any other.
      if (error == ENOSPC || error == ENOMEM) {
        send_lost(std::errc::no_space_on_device, "cannot watch " + folder + ": " + system_text(error));
      }
      return;
    }
    // A folder renamed within the tickets folder keeps its watch under the
    // new name.
    if (auto old = folders_.find(wd); old != folders_.end()) wd_by_path_.erase(old->second);
    wd_by_path_[folder] = wd;
    folders_[wd] = std::move(folder);
  }

  void forget_ticket_folder(std::string_view name) {
    const auto found = wd_by_path_.find(ticket_folder_path(name));
    if (found == wd_by_path_.end()) return;
    const int wd = found->second;
    wd_by_path_.erase(found);
    folders_.erase(wd);
    (void)inotify_rm_watch(fd_, wd);
  }

  void disarm() {
    if (root_wd_ >= 0) (void)inotify_rm_watch(fd_, root_wd_);
    root_wd_ = -1;
    for (const auto& [wd, path] : folders_) (void)inotify_rm_watch(fd_, wd);
    folders_.clear();
    wd_by_path_.clear();
  }

  // The tickets folder is back: watch it again, and say that what happened
  // while it was gone went unseen.
  void rearm() {
    if (root_wd_ >= 0) return;
    watch_parent();
    if (arm() != 0) return;
    send_path(tickets_);
    send_lost(std::errc::io_error, "the tickets folder was away and is watched again");
  }

  void on_event(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      send_lost(std::errc::no_buffer_space, "inotify event queue overflowed");
      if (root_wd_ >= 0) watch_ticket_folders();
      return;
    }
    const std::string name = event.len > 0 ? std::string(event.name) : std::string();
    if (event.wd == parent_wd_ && parent_wd_ >= 0) {
      if (event.mask & IN_IGNORED) {
        parent_wd_ = -1;
        return;
      }
      if (name != tickets_.filename().native()) return;
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
        rearm();
      } else {
        send_path(tickets_);
      }
      return;
    }
    if (event.wd == root_wd_ && root_wd_ >= 0) {
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        disarm();
        send_path(tickets_);
        return;
      }
      if (name.empty()) return;
      const std::filesystem::path path = tickets_ / name;
      if (event.mask & IN_ISDIR) {
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) watch_ticket_folder(name);
        if (event.mask & (IN_MOVED_FROM | IN_DELETE)) forget_ticket_folder(name);
      }
      send_path(path);
      return;
    }
    const auto folder = folders_.find(event.wd);
    if (folder == folders_.end()) return;
    if (event.mask & IN_IGNORED) {
      wd_by_path_.erase(folder->second);
      folders_.erase(folder);
      return;
    }
    if (!name.empty()) send_path(std::filesystem::path(folder->second) / name);
  }

  // Reads what is queued; why reading failed, when it did.
  std::optional<std::string> drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (true) {
      const ssize_t length = calls_.read(fd_, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return std::nullopt;
        return "reading file notifications failed: " + system_text(errno);
      }
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        on_event(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // Waits `interval` unless the watch is stopped first; true when stopped.
  bool stopped_within(std::chrono::milliseconds interval) {
    pollfd stop = {stop_fd_, POLLIN, 0};
    while (true) {
      const int ready = ::poll(&stop, 1, static_cast<int>(interval.count()));
      if (ready >= 0) return ready > 0;
      if (errno == EINTR) continue;
      // Not even the stop can be waited for: wait blindly, and try again.
      std::this_thread::sleep_for(interval);
      return false;
    }
  }

  // The instance failed (`why`): a new one takes its place, armed like the
  // first, and then the loss is reported, so the rebuild it asks for comes
  // after the new watches are in place. False when the watch was stopped
  // meanwhile.
  bool replace_instance(const std::string& why) {
    ::close(fd_);
    fd_ = -1;
    parent_wd_ = -1;
    root_wd_ = -1;
    folders_.clear();
    wd_by_path_.clear();
    while (true) {
      if (stopped_within(calls_.retry_interval)) return false;
      fd_ = new_instance();
      if (fd_ >= 0) break;
    }
    watch_parent();
    (void)arm();  // a tickets folder missing now is looked for again later
    send_lost(std::errc::io_error, why);
    return true;
  }

  void run() {
    while (true) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      // Waits without a limit while armed: nothing is polled on disk.
      const int timeout = root_wd_ >= 0 ? -1 : static_cast<int>(calls_.retry_interval.count());
      const int ready = calls_.poll(fds, 2, timeout);
      std::optional<std::string> failure;
      if (ready < 0) {
        if (errno == EINTR) continue;
        failure = "waiting for file notifications failed: " + system_text(errno);
      } else if (fds[1].revents != 0) {
        return;
      } else if (fds[0].revents & POLLIN) {
        failure = drain();
      } else if (fds[0].revents != 0) {
        failure = "the file notifications stopped";
      }
      if (failure) {
        if (!replace_instance(*failure)) return;
        continue;
      }
      if (root_wd_ < 0) rearm();
    }
  }

  int fd_;  // replaced by the reading thread once it runs
  const int stop_fd_;
  const std::filesystem::path tickets_;
  engine::SignalSender sender_;
  const InotifyCalls calls_;
  std::thread thread_;
  // Owned by the reading thread once it runs.
  int parent_wd_ = -1;
  int root_wd_ = -1;
  // Each ticket folder's watch and its path (the tickets folder's, a slash,
  // the folder's name), both ways round.
  std::unordered_map<int, std::string> folders_;
  std::unordered_map<std::string, int> wd_by_path_;
};

}  // namespace

InotifyFileEvents::InotifyFileEvents() : InotifyFileEvents(InotifyCalls{}) {}

InotifyFileEvents::InotifyFileEvents(InotifyCalls calls) : calls_(std::move(calls)) {
  if (!calls_.read) calls_.read = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); };
  if (!calls_.poll) calls_.poll = [](pollfd* fds, nfds_t count, int timeout) { return ::poll(fds, count, timeout); };
}

Result<std::unique_ptr<engine::FileWatch>> InotifyFileEvents::watch(const std::filesystem::path& tickets_folder,
                                                                    engine::SignalSender sender) {
  const int fd = new_instance();
  if (fd < 0) {
    return AppError(ErrorCode::kIo, "Creating filesystem watcher failed: " + core::error::system_error_text(errno),
                    true);
  }
  const int stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    const int error = errno;
    ::close(fd);
    return AppError(ErrorCode::kIo, system_text(error), true);
  }
  auto watch = std::make_unique<InotifyWatch>(fd, stop_fd, tickets_folder, std::move(sender), calls_);
  TW_RETURN_IF_ERROR(watch->arm_first());
  try {
    watch->start();
  } catch (const std::system_error& error) {
    return AppError(ErrorCode::kIo, error.what(), true);
  }
  return std::unique_ptr<engine::FileWatch>(std::move(watch));
}

}  // namespace tarnwick::watcher
