#include "shell/thread_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::shell {
namespace {

// N tasks that block until released leave room for one more that runs.
TEST(ThreadRuntimeTest, BlockedJobsNeverStarveALaterOne) {
  constexpr int kBlocked = 12;
  for (bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking pool" : "tasks");
    ThreadRuntime runtime;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch started(kBlocked);
    auto submit = [&](std::function<void()> job) {
      blocking ? runtime.spawn_blocking(std::move(job)) : runtime.spawn(std::move(job));
    };
    for (int i = 0; i < kBlocked; ++i) {
      submit([&, released] {
        started.count_down();
        released.wait();
      });
    }
    started.wait();
    std::promise<void> ran;
    submit([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    release.set_value();
  }
}

TEST(ThreadRuntimeTest, AThrowingJobFailsItsCallerAndNothingElse) {
  ThreadRuntime runtime;
  std::string failure;
  std::optional<int> value = run_off_thread<int>(
      runtime, []() -> int { throw std::runtime_error("disk on fire"); }, failure);
  EXPECT_FALSE(value.has_value());
  EXPECT_EQ(failure, "disk on fire");

  runtime.spawn([] { throw 42; });
  failure.clear();
  EXPECT_EQ(run_off_thread<int>(
                runtime, [] { return 7; }, failure),
            7);
  EXPECT_EQ(failure, "");
}

TEST(ThreadRuntimeTest, JobsBeyondTheLimitWaitTheirTurn) {
  ThreadPool pool("tw-test-", 2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished{0};
  for (int i = 0; i < 5; ++i) {
    pool.submit([&, released] {
      released.wait();
      finished.fetch_add(1);
    });
  }
  EXPECT_EQ(pool.thread_count(), 2u);
  release.set_value();
  std::promise<void> last;
  pool.submit([&] { last.set_value(); });
  last.get_future().wait();
  // The two threads took the jobs in order; the last one came after them.
  EXPECT_GE(finished.load(), 4);
}

TEST(ThreadRuntimeTest, ShuttingDownDropsWhatHasNotStarted) {
  ThreadRuntime runtime;
  runtime.shut_down();
  std::string failure;
  EXPECT_FALSE(run_off_thread<int>(
                   runtime, [] { return 1; }, failure)
                   .has_value());
  EXPECT_EQ(failure, "the worker was dropped before it ran");
  bool ran = false;
  runtime.spawn([&] { ran = true; });
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tarnwick::shell
