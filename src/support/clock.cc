#include "support/clock.h"

namespace tarnwick::support {

uint64_t epoch_ms_of(std::chrono::system_clock::time_point instant) {
  const auto since = instant.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return static_cast<uint64_t>(seconds.count()) * 1000 + static_cast<uint64_t>(nanos.count()) / 1000000;
}

uint64_t SystemClock::now_ms() { return epoch_ms_of(std::chrono::system_clock::now()); }

Clock& system_clock() {
  // Never destroyed: an engine's threads may still read it while the
  // process ends and its statics go.
  static SystemClock* const clock = new SystemClock;
  return *clock;
}

}  // namespace tarnwick::support
