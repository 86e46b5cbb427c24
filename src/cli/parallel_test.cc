/*
 * Counts the calls made for each index, in atomics because several threads may add at once, first
 * for full runs and then for one stopped midway.
 */
#include "cli/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tarnwick::cli {
namespace {

TEST(ForEachIndex, CallsEveryIndexExactlyOnce) {
  // At 16 per thread, 0, 1 and 7 all divide to 0 and run on the calling thread; 5000 allows as
  // many threads as the hardware and the cap permit.
  for (size_t count : {0u, 1u, 7u, 5000u}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> calls(count);
    for_each_index(count, 16, [&](size_t i) { calls[i].fetch_add(1); });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
  }
}

TEST(ForEachIndex, HandsOutNoIndexOnceStopped) {
  constexpr size_t kCount = 20000;
  std::vector<std::atomic<int>> calls(kCount);
  std::atomic<bool> stop{false};
  for_each_index(
      kCount, 16,
      [&](size_t i) {
        calls[i].fetch_add(1);
        if (i == 100) stop.store(true);
      },
      [&] { return stop.load(); });
  size_t done = 0;
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_LE(calls[i].load(), 1) << i;
    done += calls[i].load();
  }
  EXPECT_EQ(calls[100].load(), 1);
  // Only the calls already running when the stop was seen finish after it.
  EXPECT_LT(done, kCount / 2);
}

}  // namespace
}  // namespace tarnwick::cli
