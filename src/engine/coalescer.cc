/*
 * Turns incoming signals and expired waits into engine calls by moving between waiting, collecting
 * and ended. In on_signal, fold merges an accepted signal into burst_, and deadline_ then sets
 * when on_tick closes it through apply_burst; without a burst, on_tick runs idle_check instead.
 * Both update unavailable_ and return through wait_idle unless the engine is gone. A throw must be
 * followed by on_failure before another signal, since it can leave phase_ at collecting with
 * burst_ already emptied; run_coalescer keeps that order.
 */
#include "engine/coalescer.h"

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace tarnwick::engine {

namespace model = core::model;

Coalescer::Coalescer(std::filesystem::path tickets_folder, CoalescerHooks hooks, MonotonicInstant start)
    : tickets_folder_(std::move(tickets_folder)), hooks_(std::move(hooks)), deadline_(start + kIdleWait) {
  // An empty std::function throws when called, so this default lets fold and on_failure use the
  // hook without a check.
  if (!hooks_.diagnostic) hooks_.diagnostic = print_local_diagnostic;
}

void Coalescer::on_signal(const WatchSignal& signal, MonotonicInstant now) {
  switch (phase_) {
    case Phase::kEnded:
      return;
    case Phase::kWaiting:
      burst_ = Burst{now, {}, false, std::nullopt, unavailable_};
      phase_ = Phase::kCollecting;
      break;
    case Phase::kCollecting:
      break;
  }
  fold(signal);
  // The age is looked at before each quiet wait would start: a burst that
  // reached the limit closes now instead of waiting again.
  if (now - burst_->start >= kBurstLimit) {
    // No deadline_ is set on this path: apply_burst has already started the idle wait, which the
    // quiet wait below would cut short.
    apply_burst();
    return;
  }
  deadline_ = now + kQuietWait;
}

void Coalescer::on_tick(MonotonicInstant now) {
  if (phase_ == Phase::kEnded || now < deadline_) return;
  if (phase_ == Phase::kCollecting) {
    apply_burst();
  } else {
    idle_check();
  }
}

void Coalescer::on_closed() {
  burst_.reset();
  phase_ = Phase::kEnded;
}

void Coalescer::on_failure(std::string_view what, MonotonicInstant now) {
  if (phase_ == Phase::kEnded) return;
  // run_coalescer calls this from its catch handlers, which its own try does not cover, so a
  // throwing printer would end the loop.
  try {
    hooks_.diagnostic("watcher failed (" + std::string(what) + "); rebuilding index");
  } catch (...) {
    // The line is a courtesy; re-arming is what matters.
  }
  // unavailable_ is carried over, so if the folder was missing before the throw, its return gives
  // a recovered rebuild in place of the overflow one.
  burst_ = Burst{now, {}, false, model::RebuildReason::kOverflow, unavailable_};
  phase_ = Phase::kCollecting;
  deadline_ = now + kQuietWait;
}

void Coalescer::fold(const WatchSignal& signal) {
  Burst& burst = *burst_;
  Collected collected;
  if (std::holds_alternative<Wake>(signal)) {
    collected.rebuild = model::RebuildReason::kResume;
  } else if (const auto* event = std::get_if<FileEvent>(&signal)) {
    collected = collect_file_event(*event, tickets_folder_, burst.changed);
  } else {
    collected = collect_file_error(std::get<FileEventError>(signal), hooks_.diagnostic);
  }
  burst.check_availability = burst.check_availability || collected.check_availability;
  // The last reason wins: an overflow at 0 ms followed by a wake at 10 ms leaves only the resume
  // rebuild.
  if (collected.rebuild) burst.rebuild = collected.rebuild;
}

void Coalescer::wait_idle() {
  phase_ = Phase::kWaiting;
  deadline_ = hooks_.now() + kIdleWait;
}

void Coalescer::idle_check() {
  std::shared_ptr<BurstTarget> engine = hooks_.lock_engine();
  if (!engine) {
    phase_ = Phase::kEnded;
    return;
  }
  const bool present = hooks_.tickets_folder_exists();
  if (present && unavailable_) {
    engine->rebuild(model::RebuildReason::kRecovered);
  } else if (!present && !unavailable_) {
    engine->report_unavailable();
  }
  engine.reset();
  // Set only after the engine call returned: if that throws, the old value stays and a later look
  // still finds the change.
  unavailable_ = !present;
  wait_idle();
}

void Coalescer::apply_burst() {
  Burst burst = std::move(*burst_);
  burst_.reset();
  std::shared_ptr<BurstTarget> engine = hooks_.lock_engine();
  if (!engine) {
    phase_ = Phase::kEnded;
    return;
  }
  if (burst.was_unavailable || (burst.check_availability && !hooks_.tickets_folder_exists())) {
    // The folder went or came back: a recovered rebuild re-reads everything,
    // so the burst's own files and reason are not needed.
    const bool present = hooks_.tickets_folder_exists();
    if (present && burst.was_unavailable) {
      engine->rebuild(model::RebuildReason::kRecovered);
    } else if (!present && !burst.was_unavailable) {
      engine->report_unavailable();
    }
    unavailable_ = !present;
  } else {
    // Both can run for one burst, the rebuild first; a burst of ignored paths has neither and does
    // nothing.
    if (burst.rebuild) engine->rebuild(*burst.rebuild);
    if (!burst.changed.empty()) engine->process_burst(burst.changed, burst.start);
    unavailable_ = false;
  }
  engine.reset();
  wait_idle();
}

void run_coalescer(Coalescer& coalescer, const ReceiveUntil& receive, const std::function<MonotonicInstant()>& now) {
  while (!coalescer.ended()) {
    try {
      Received received = receive(coalescer.next_deadline());
      const MonotonicInstant at = now();
      if (auto* signal = std::get_if<WatchSignal>(&received)) {
        coalescer.on_signal(*signal, at);
      } else if (std::holds_alternative<ReceiveTimedOut>(received)) {
        coalescer.on_tick(at);
      } else {
        coalescer.on_closed();
      }
    } catch (const std::exception& error) {
      coalescer.on_failure(error.what(), now());
    } catch (...) {
      coalescer.on_failure("unknown exception", now());
    }
  }
}

}  // namespace tarnwick::engine
