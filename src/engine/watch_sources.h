// Where the engine hears of outside changes: the file notifications of the
// project's tickets folder and the system's wake from sleep. Both arrive as
// WatchSignal values on one channel that the coalescer reads.
//
// Each source is a narrow interface so that the platform's own layer (inotify
// and logind here) and a recording fake in tests can stand in for it. The
// no-op sources deliver nothing; an engine built with them follows only its
// own writes.
//
// Thread rules: a source calls its sender from a thread of its own (the file
// event thread, the bus thread); the sender is thread-safe and never waits.
// Destroying a watch or an observer stops it, and after the destructor
// returns the sender is no longer called.
#ifndef TARNWICK_ENGINE_WATCH_SOURCES_H_
#define TARNWICK_ENGINE_WATCH_SOURCES_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/error/result.h"

namespace tarnwick::engine {

// Something happened to these paths (created, written, removed, renamed).
struct FileEvent {
  std::vector<std::filesystem::path> paths;
};

// The file event source lost notifications or failed; `cause` tells a
// vanished path (no_such_file_or_directory) from everything else.
struct FileEventError {
  std::error_code cause;
  std::string message;
};

// The system woke from sleep.
struct Wake {};

using WatchSignal = std::variant<FileEvent, FileEventError, Wake>;

// Hands one signal to the coalescer. Thread-safe, never waits; a signal sent
// after the coalescer is gone is dropped.
using SignalSender = std::function<void(WatchSignal)>;

// A running watch of one folder; destroying it stops the notifications.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
};

class FileEventSource {
 public:
  virtual ~FileEventSource() = default;
  // Starts watching `tickets_folder` and each ticket folder in it. Errors are
  // the source's own (the watcher turns them into its start errors).
  virtual Result<std::unique_ptr<FileWatch>> watch(const std::filesystem::path& tickets_folder,
                                                   SignalSender sender) = 0;
};

// A registration for wake notifications; destroying it removes it.
class WakeObservation {
 public:
  virtual ~WakeObservation() = default;
};

class WakeSource {
 public:
  virtual ~WakeSource() = default;
  // Calls `on_wake` on each wake from sleep until the observation is
  // destroyed. Never fails: without a way to hear of wakes it never calls.
  virtual std::unique_ptr<WakeObservation> observe(std::function<void()> on_wake) = 0;
};

// Sources that never deliver anything.
class SilentFileEvents final : public FileEventSource {
 public:
  Result<std::unique_ptr<FileWatch>> watch(const std::filesystem::path& tickets_folder, SignalSender sender) override;
};

class SilentWake final : public WakeSource {
 public:
  std::unique_ptr<WakeObservation> observe(std::function<void()> on_wake) override;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_WATCH_SOURCES_H_
