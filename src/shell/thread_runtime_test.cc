#include "shell/thread_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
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
    // Held by the job too: set_value may still be finishing when the wait returns.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> ran_future = ran->get_future();
    submit([ran] { ran->set_value(); });
    EXPECT_EQ(ran_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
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
  // The pool's threads are detached, so whatever a job touches must outlive
  // the test body: the job still running when `last` fires may end after it.
  struct Shared {
    std::promise<void> release;
    std::atomic<int> finished{0};
    std::promise<void> last;
  };
  auto shared = std::make_shared<Shared>();
  std::shared_future<void> released = shared->release.get_future().share();
  ThreadPool pool("tw-test-", 2);
  for (int i = 0; i < 5; ++i) {
    pool.submit([shared, released] {
      released.wait();
      shared->finished.fetch_add(1);
    });
  }
  EXPECT_EQ(pool.thread_count(), 2u);
  shared->release.set_value();
  std::future<void> last = shared->last.get_future();
  pool.submit([shared] { shared->last.set_value(); });
  last.wait();
  // The two threads took the jobs in order; at most one of the five was still
  // running when the last one ran on the other thread.
  EXPECT_GE(shared->finished.load(), 4);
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
