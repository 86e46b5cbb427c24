// The wall clock the update path uses to ask for a new release at most once
// a day. SystemClock reads the system's clock; tests pass their own.
//
// Threads: now_ms may be called from any thread.
#ifndef TARNWICK_UPDATE_CLOCK_H_
#define TARNWICK_UPDATE_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tarnwick::update {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the UNIX epoch.
  virtual uint64_t now_ms() = 0;
};

class SystemClock final : public Clock {
 public:
  uint64_t now_ms() override;
};

// Whole seconds × 1000 plus the remaining nanoseconds / 1,000,000; an
// instant before the epoch gives 0.
uint64_t epoch_ms_of(std::chrono::system_clock::time_point instant);

}  // namespace tarnwick::update

#endif  // TARNWICK_UPDATE_CLOCK_H_
