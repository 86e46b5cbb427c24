/*
 * Pins the rounding and the lower bound of epoch_ms_of with fixed instants, so that no clock is
 * read.
 */
#include "support/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarnwick::support {
namespace {

TEST(ClockTest, EpochMillisecondsTruncateAndNeverGoBelowZero) {
  using std::chrono::system_clock;
  const system_clock::time_point epoch{};
  EXPECT_EQ(epoch_ms_of(epoch), 0u);
  EXPECT_EQ(epoch_ms_of(epoch - std::chrono::seconds(1)), 0u);
  // 1,999,999 µs is 1 s and 999,999,000 ns: 1000 + 999, not rounded up to 2000.
  EXPECT_EQ(epoch_ms_of(epoch + std::chrono::microseconds(1'999'999)), 1'999u);
  EXPECT_EQ(epoch_ms_of(epoch + std::chrono::seconds(1'750'000'000) + std::chrono::milliseconds(7)),
            1'750'000'000'007u);
}

}  // namespace
}  // namespace tarnwick::support
