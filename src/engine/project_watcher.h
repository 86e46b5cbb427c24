// ProjectWatcher: what an engine keeps running to follow its tickets folder:
// the file watch and the wake observation, both delivering WatchSignal
// values to one sender.
//
// Start order: the file watch, then the wake observation. Stop order (the
// engine's teardown): the wake observation goes first, then the file watch,
// after which no signal is sent. Whatever reads the signals (the coalescer
// thread) belongs to the file watch handed in by the source, which ends it
// when it is destroyed.
//
// Thread rules: start and stop run on the engine's thread of the moment
// (its starter, its last user); the sources call the sender from their own
// threads.
#ifndef TARNWICK_ENGINE_PROJECT_WATCHER_H_
#define TARNWICK_ENGINE_PROJECT_WATCHER_H_

#include <filesystem>
#include <memory>

#include "core/error/result.h"
#include "engine/watch_sources.h"

namespace tarnwick::engine {

class ProjectWatcher {
 public:
  // Watches `tickets_folder` with `files` and observes wakes with `wake`,
  // each delivering its signals to `sender`. A watch that cannot start gives
  // "Watching {} failed: {}" (io, recoverable) naming the folder.
  static Result<std::unique_ptr<ProjectWatcher>> start(const std::filesystem::path& tickets_folder,
                                                       FileEventSource& files, WakeSource& wake, SignalSender sender);

  ~ProjectWatcher();
  ProjectWatcher(const ProjectWatcher&) = delete;
  ProjectWatcher& operator=(const ProjectWatcher&) = delete;

  // Stops in the order above; safe to call more than once.
  void stop();

 private:
  ProjectWatcher() = default;

  std::unique_ptr<FileWatch> file_watch_;
  std::unique_ptr<WakeObservation> wake_;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_PROJECT_WATCHER_H_
