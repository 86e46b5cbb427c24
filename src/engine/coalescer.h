// Coalescer: folds the signals of the file watch and of wakes from sleep
// into bursts and brings each burst to the engine once it has gone quiet.
//
// A passive state machine: whoever drives it (the thread "tw-coalescer", or
// a test with a fake clock) waits for a signal until next_deadline(), then
// calls on_signal with what arrived, on_tick when the wait expired, or
// on_closed when the channel closed. It never sleeps or reads the clock on
// its own, except through `now` after it acted, so that the next wait starts
// when the work is done.
//
// Timing, on the steady clock:
// - between bursts it waits at most kIdleWait; when that expires it looks
//   whether the tickets folder still exists, reporting it unavailable once
//   when it went and rebuilding (`recovered`) when it came back;
// - a burst closes when no signal came for kQuietWait, or, once it is
//   kBurstLimit old, right after the next signal (a quiet wait always runs
//   its full length, even past the limit);
// - a closing burst goes to the engine: an availability change when the
//   folder went or came back, else its rebuild reason (a wake asks for
//   `resume`, lost notifications for `overflow`) and its changed files.
//
// The engine is reached through BurstTarget, taken with `lock_engine` only
// from the end of a wait until the burst or the idle check is done, so an
// engine whose other users let go can be torn down while the coalescer
// waits. An engine that is gone ends the coalescer.
//
// The coalescer never dies silently: something thrown while it works is
// printed as a local diagnostic line, and it re-arms itself the way lost
// notifications do, with an overflow rebuild, so the engine keeps following
// the folder.
//
// Thread rules: one thread drives a coalescer (run_coalescer); nothing here
// locks.
#ifndef TARNWICK_ENGINE_COALESCER_H_
#define TARNWICK_ENGINE_COALESCER_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/model/events.h"
#include "engine/collect_event.h"
#include "engine/own_writes.h"
#include "engine/signal_channel.h"
#include "engine/watch_sources.h"

namespace tarnwick::engine {

inline constexpr std::chrono::milliseconds kIdleWait{2000};
inline constexpr std::chrono::milliseconds kQuietWait{140};
inline constexpr std::chrono::milliseconds kBurstLimit{900};

// What a closed burst does to the engine. Errors are the target's to drop:
// the coalescer never stops because one of these failed.
class BurstTarget {
 public:
  virtual ~BurstTarget() = default;
  // A full rebuild with this reason, emitting indexRebuilt; awaited.
  virtual void rebuild(core::model::RebuildReason reason) = 0;
  // Emits projectUnavailable.
  virtual void report_unavailable() = 0;
  // Reads the changed files into the index and emits their events.
  virtual void process_burst(const ChangedFiles& changed, MonotonicInstant burst_start) = 0;
};

struct CoalescerHooks {
  // A counted reference to the engine, or null once it is gone.
  std::function<std::shared_ptr<BurstTarget>()> lock_engine;
  // Whether the tickets folder is an existing folder now.
  std::function<bool()> tickets_folder_exists;
  // The clock, read after the coalescer acted.
  std::function<MonotonicInstant()> now;
  // Where the overflow diagnostic goes; default print_local_diagnostic.
  DiagnosticPrinter diagnostic;
};

class Coalescer {
 public:
  enum class Phase { kWaiting, kCollecting, kEnded };

  // Starts waiting at `start`, with the tickets folder taken as available.
  Coalescer(std::filesystem::path tickets_folder, CoalescerHooks hooks, MonotonicInstant start);

  void on_signal(const WatchSignal& signal, MonotonicInstant now);
  // The wait until next_deadline() expired at `now`; earlier calls do
  // nothing.
  void on_tick(MonotonicInstant now);
  // The channel closed: the coalescer ends, dropping a burst it collected.
  void on_closed();
  // Something thrown while it worked (`what` says what): prints the
  // diagnostic line and opens a burst asking for an overflow rebuild, which
  // closes after the quiet wait. A burst in hand is dropped: the rebuild
  // re-reads everything.
  void on_failure(std::string_view what, MonotonicInstant now);

  // When the current wait ends; meaningless once ended.
  MonotonicInstant next_deadline() const { return deadline_; }
  Phase phase() const { return phase_; }
  bool ended() const { return phase_ == Phase::kEnded; }
  // The tickets folder was missing at the last look.
  bool unavailable() const { return unavailable_; }

 private:
  struct Burst {
    MonotonicInstant start;
    ChangedFiles changed;
    bool check_availability = false;
    std::optional<core::model::RebuildReason> rebuild;
    bool was_unavailable = false;
  };

  void fold(const WatchSignal& signal);
  void idle_check();
  void apply_burst();
  void wait_idle();

  std::filesystem::path tickets_folder_;
  CoalescerHooks hooks_;
  Phase phase_ = Phase::kWaiting;
  bool unavailable_ = false;
  MonotonicInstant deadline_;
  std::optional<Burst> burst_;
};

// What the coalescer's thread waits on: the next signal, until `deadline`.
using ReceiveUntil = std::function<Received(MonotonicInstant deadline)>;

// Drives `coalescer` until it ends, as its thread does: waits with `receive`
// until next_deadline(), then hands it what came (a signal, the expired
// wait, the closed channel) at the time `now` gives. Whatever is thrown on
// the way goes to on_failure instead of ending the thread.
void run_coalescer(Coalescer& coalescer, const ReceiveUntil& receive, const std::function<MonotonicInstant()>& now);

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_COALESCER_H_
