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
// full queue (IN_Q_OVERFLOW), a read failure, and a tickets folder that was
// gone and is watched again (whatever happened meanwhile went unseen). A
// vanished tickets folder is reported by its own path; while it is gone the
// watch looks for it again once a second, and only then.
//
// Thread rules: one thread per watch, "tw-inotify", runs the reading and
// calls the sender. Destroying the watch stops and joins that thread; the
// sender is not called afterwards.
#ifndef TARNWICK_WATCHER_INOTIFY_SOURCE_H_
#define TARNWICK_WATCHER_INOTIFY_SOURCE_H_

#include <filesystem>
#include <memory>

#include "core/error/result.h"
#include "engine/watch_sources.h"

namespace tarnwick::watcher {

class InotifyFileEvents final : public engine::FileEventSource {
 public:
  // Fails with the system's text (io, recoverable) when inotify cannot be
  // set up or the tickets folder cannot be watched (it does not exist, is
  // not a folder, or the watch limit is reached).
  Result<std::unique_ptr<engine::FileWatch>> watch(const std::filesystem::path& tickets_folder,
                                                   engine::SignalSender sender) override;
};

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_INOTIFY_SOURCE_H_
