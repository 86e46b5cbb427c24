#include "support/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick::support {
namespace {

// A starter that refuses the threads whose number (from 1) it is given, as a
// system out of threads would.
ThreadStarter refusing(std::set<int> refused, std::atomic<int>& asked) {
  return [refused = std::move(refused), &asked](std::function<void()> body) {
    if (refused.contains(++asked))
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

TEST(ForEachIndex, CallsEveryIndexExactlyOnce) {
  for (size_t count : {0u, 1u, 7u, 5000u}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> calls(count);
    for_each_index(count, [&](size_t i) { calls[i].fetch_add(1); }, {.per_thread = 16});
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
  }
}

// Threads that cannot be started leave the work to those that did, or to the
// calling thread alone; every index is still done once.
TEST(ForEachIndex, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  struct Case {
    const char* name;
    std::set<int> refused;
    size_t most_threads;
  };
  const std::vector<Case> cases = {
      {"the first refused", {1}, 4},
      {"the second refused", {2}, 4},
      {"every one refused", {1, 2, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr size_t kCount = 4000;
    std::vector<std::atomic<int>> calls(kCount);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::atomic<int> asked{0};
    for_each_index(kCount,
                   [&](size_t i) {
                     calls[i].fetch_add(1);
                     std::lock_guard<std::mutex> lock(mutex);
                     workers.insert(std::this_thread::get_id());
                   },
                   {.per_thread = 16, .max_threads = 4, .start_thread = refusing(c.refused, asked)});
    for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(calls[i].load(), 1) << i;
    EXPECT_LE(workers.size(), c.most_threads);
    // With no helper the caller does it all; with helpers it may find the
    // work already taken, on a busy machine.
    if (c.most_threads == 1) {
      EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
}

TEST(ForEachIndex, NeverMoreThanEightThreads) {
  std::atomic<int> asked{0};
  for_each_index(100000, [](size_t) {}, {.per_thread = 1, .max_threads = 64, .start_thread = refusing({}, asked)});
  EXPECT_EQ(asked.load(), static_cast<int>(kMaxSpreadThreads) - 1);
}

// Something thrown on a helper thread reaches the caller instead of ending
// the process, and no further indexes are handed out.
TEST(ForEachIndex, AThrowOnAnyThreadReachesTheCaller) {
  constexpr size_t kCount = 20000;
  std::atomic<size_t> done{0};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> thrown{false};
  EXPECT_THROW(for_each_index(kCount,
                              [&](size_t) {
                                if (std::this_thread::get_id() == caller) {
                                  // Holds the calling thread back until a helper threw.
                                  for (int spin = 0; spin < 5000 && !thrown.load(); ++spin) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }
                                } else if (!thrown.exchange(true)) {
                                  throw std::runtime_error("out of memory");
                                }
                                done.fetch_add(1);
                              },
                              {.per_thread = 16, .max_threads = 4}),
               std::runtime_error);
  EXPECT_LT(done.load(), kCount);
}

TEST(ForEachIndex, HandsOutNoIndexOnceStopped) {
  constexpr size_t kCount = 20000;
  std::vector<std::atomic<int>> calls(kCount);
  std::atomic<bool> stop{false};
  for_each_index(kCount,
                 [&](size_t i) {
                   calls[i].fetch_add(1);
                   if (i == 100) stop.store(true);
                 },
                 {.per_thread = 16, .stop = [&] { return stop.load(); }});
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
}  // namespace tarnwick::support
