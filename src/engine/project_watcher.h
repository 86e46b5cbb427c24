// ProjectWatcher: what an engine keeps running to follow its tickets folder.
// It owns, in this order, the file watch of the tickets folder, the
// coalescer thread "tw-coalescer", and the wake observation; the file watch
// and the wake observation hand their signals to one SignalChannel, which
// the coalescer reads (coalescer.h) to bring outside changes into the
// engine's index and emit their events (burst.h).
//
// Start order: the channel, the file watch, the wake observation (`arm`),
// then, once the engine has loaded its index, the coalescer thread
// (`follow`). The watch is armed before the tickets are read so that a
// change made while they are read is not lost: its signal waits in the
// channel and the coalescer, started after the load, brings it in like any
// other. Stop order (the engine's teardown): the wake observation goes, then
// the file watch; with their senders gone the channel closes, the coalescer
// ends at its next wait and is joined, unless the teardown runs on the
// coalescer itself (it held the engine's last reference), which is then left
// to end on its own. A watcher armed and never followed just lets its
// channel go.
//
// Ownership: the coalescer holds a weak reference to the engine and takes a
// counted one only while it applies a burst or an idle check, so an engine
// whose users let go can be torn down while it waits.
//
// Thread rules: arm, follow and stop run on the engine's thread of the
// moment (its starter, its last user); the sources call their senders from
// threads of their own.
#ifndef TARNWICK_ENGINE_PROJECT_WATCHER_H_
#define TARNWICK_ENGINE_PROJECT_WATCHER_H_

#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "core/error/result.h"
#include "engine/watch_sources.h"
#include "support/clock.h"

namespace tarnwick::engine {

class ProjectEngine;
class SignalChannel;

// "tw-coalescer"
inline constexpr std::string_view kCoalescerThreadName = "tw-coalescer";

class ProjectWatcher {
 public:
  // Watches `tickets_folder` with `files` and observes wakes with `wake`;
  // what they report waits until `follow`. A watch that cannot start gives
  // "Watching {} failed: {}" (io, recoverable) naming the folder, and
  // nothing keeps running.
  static Result<std::unique_ptr<ProjectWatcher>> arm(const std::filesystem::path& tickets_folder,
                                                     FileEventSource& files, WakeSource& wake);

  // Starts the coalescer on `engine`, timed by `clock` (the engine's; none:
  // the system's); it takes first what arrived since `arm`. Once only. A coalescer thread that cannot start gives
  // "Starting watcher worker failed: {}" (internal, not recoverable), and the wake observation is removed again.
  Status follow(std::weak_ptr<ProjectEngine> engine, std::shared_ptr<support::Clock> clock);

  ~ProjectWatcher();
  ProjectWatcher(const ProjectWatcher&) = delete;
  ProjectWatcher& operator=(const ProjectWatcher&) = delete;

  // Stops in the order above; safe to call more than once.
  void stop();

 private:
  ProjectWatcher() = default;

  std::filesystem::path tickets_folder_;
  // Between arm and follow only; then the coalescer's.
  std::shared_ptr<SignalChannel> channel_;
  std::unique_ptr<FileWatch> file_watch_;
  std::thread coalescer_;
  std::unique_ptr<WakeObservation> wake_;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_PROJECT_WATCHER_H_
