#include "lib/process_started.h"

#include <atomic>

namespace tarnwick::lib {
namespace {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Nanoseconds since the clock's epoch, 0 while unset. A steady clock's epoch
// lies well before any process starts, so 0 never stands for a real start.
std::atomic<MonotonicInstant::rep> started_ticks{0};

}  // namespace

void mark_process_started() {
  MonotonicInstant::rep unset = 0;
  started_ticks.compare_exchange_strong(unset, std::chrono::steady_clock::now().time_since_epoch().count());
}

std::optional<MonotonicInstant> process_started() {
  const MonotonicInstant::rep ticks = started_ticks.load();
  if (ticks == 0) return std::nullopt;
  return MonotonicInstant(MonotonicInstant::duration(ticks));
}

}  // namespace tarnwick::lib
