// The clock of the desktop's once-a-day questions, one seam with its two
// readings so that tests set the time for either: the wall clock, by which
// the update path asks for a new release at most once a calendar day (a
// clock set back counts as no time gone by), and the monotonic clock, by
// which the star count asks at most once a day of running. SystemClock
// reads the system's clocks; tests pass their own.
//
// Threads: either reading may be taken from any thread.
#ifndef TARNWICK_SUPPORT_CLOCK_H_
#define TARNWICK_SUPPORT_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tarnwick::support {

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall clock: milliseconds since the UNIX epoch.
  virtual uint64_t now_ms() = 0;
  // The monotonic clock, which no setting of the time moves.
  virtual std::chrono::steady_clock::time_point monotonic_now() = 0;
};

class SystemClock final : public Clock {
 public:
  uint64_t now_ms() override;
  std::chrono::steady_clock::time_point monotonic_now() override { return std::chrono::steady_clock::now(); }
};

// A SystemClock shared by whoever was given no clock of its own.
Clock& system_clock();

// Whole seconds × 1000 plus the remaining nanoseconds / 1,000,000; an
// instant before the epoch gives 0.
uint64_t epoch_ms_of(std::chrono::system_clock::time_point instant);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_CLOCK_H_
