// InotifyFileEvents: the file notifications of a project's tickets folder on
// Linux.
//
// Watches the tickets folder and each ticket folder in it (two levels: a
// ticket's attachments are not followed), plus the `.tarnwick` folder above
// for the tickets folder's own return. The mask holds no read or open
// events: the coalescer reads the files it is told about, and those reads
// must not start new bursts. A ticket folder created or renamed into place
// (every new ticket is a folder created, then renamed) gets its watch at
// once and is itself reported, since files may have landed in it before the
// watch did.
//
// Lost notifications become a FileEventError that is not "not found": a
// full queue (IN_Q_OVERFLOW), a tickets folder that was gone and is watched
// again (whatever happened meanwhile went unseen), and a failed read or wait
// on the inotify instance. After such a failure the watch does not stop: it
// drops the instance, waits a second, creates and arms a new one, and only
// then reports the loss, so the rebuild it asks for sees everything the new
// watches may have missed. A vanished tickets folder is reported by its own
// path; while it is gone the watch looks for it again once a second, and
// only then.
//
// Thread rules: one thread per watch, "tw-inotify", runs the reading and
// calls the sender. Destroying the watch stops and joins that thread; the
// sender is not called afterwards.
#ifndef TARNWICK_WATCHER_INOTIFY_SOURCE_H_
#define TARNWICK_WATCHER_INOTIFY_SOURCE_H_

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/error/result.h"
#include "engine/watch_sources.h"

namespace tarnwick::watcher {

// The calls the reading thread makes on the inotify instance (empty: the
// system's), and how long it waits before it tries again. Tests replace them
// to fail on purpose.
struct InotifyCalls {
  std::function<ssize_t(int fd, void* buffer, size_t size)> read;
  std::function<int(pollfd* fds, nfds_t count, int timeout_ms)> poll;
  std::chrono::milliseconds retry_interval{1000};
};

class InotifyFileEvents final : public engine::FileEventSource {
 public:
  // With the system's own read and poll.
  InotifyFileEvents();
  explicit InotifyFileEvents(InotifyCalls calls);

  // Fails with the system's text (io, recoverable) when inotify cannot be
  // set up or the tickets folder cannot be watched (it does not exist, is
  // not a folder, or the watch limit is reached).
  Result<std::unique_ptr<engine::FileWatch>> watch(const std::filesystem::path& tickets_folder,
                                                   engine::SignalSender sender) override;

 private:
  InotifyCalls calls_;
};

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_INOTIFY_SOURCE_H_
