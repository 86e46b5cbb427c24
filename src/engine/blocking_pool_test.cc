#include "engine/blocking_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/matchers.h"
#include "testing/threads.h"

namespace tarnwick::engine {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using namespace std::chrono_literals;

// A gate jobs wait at until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts arrivals so the test can wait until n jobs are running.
class Arrivals {
 public:
  void arrive() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  bool wait_for(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

std::unique_ptr<BlockingPool> make_pool() {
  Result<std::unique_ptr<BlockingPool>> pool = BlockingPool::create();
  EXPECT_THAT(pool, IsOk());
  return std::move(*pool);
}

TEST(BlockingPoolTest, RunAnswersTheJobsResultOnTheCallersChannel) {
  auto pool = make_pool();
  Result<int> answer = pool->run<int>([] { return Result<int>(42); });
  ASSERT_THAT(answer, IsOk());
  EXPECT_EQ(*answer, 42);

  Result<int> refused = pool->run<int>([] { return Result<int>(AppError::conflict("taken")); });
  EXPECT_THAT(refused, HasCode(ErrorCode::kConflict));
}

TEST(BlockingPoolTest, WorkersCarryTheirLinuxNames) {
  auto pool = make_pool();
  Gate gate;
  Arrivals arrivals;
  std::mutex names_mutex;
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) {
    ASSERT_THAT(pool->submit([&] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      {
        std::lock_guard<std::mutex> lock(names_mutex);
        names.insert(name);
      }
      arrivals.arrive();
      gate.wait();  // keeps both workers busy, so each job lands on its own worker
    }),
                IsOk());
  }
  ASSERT_TRUE(arrivals.wait_for(2));
  gate.open();
  pool->shut_down();
  EXPECT_EQ(names, (std::set<std::string>{"tw-blocking-0", "tw-blocking-1"}));
}

// Two jobs run, two wait in the queue, and the next caller is held in submit
// until a worker frees a place.
TEST(BlockingPoolTest, AFullQueueHoldsTheNextCallerBack) {
  auto pool = make_pool();
  Gate gate;
  Arrivals running;
  for (int i = 0; i < 2; ++i)
    ASSERT_THAT(pool->submit([&] {
      running.arrive();
      gate.wait();
    }),
                IsOk());
  ASSERT_TRUE(running.wait_for(2));
  std::atomic<int> queued_ran{0};
  for (int i = 0; i < 2; ++i) ASSERT_THAT(pool->submit([&] { ++queued_ran; }), IsOk());

  std::atomic<bool> fifth_submitted{false};
  std::thread caller([&] {
    EXPECT_THAT(pool->submit([&] { ++queued_ran; }), IsOk());
    fifth_submitted = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fifth_submitted) << "a third waiting job was queued beyond the capacity of two";

  gate.open();
  caller.join();
  EXPECT_TRUE(fifth_submitted);
  pool->shut_down();
  EXPECT_EQ(queued_ran, 3);
}

TEST(BlockingPoolTest, AThrowingJobAnswersInternalAndKeepsItsWorker) {
  auto pool = make_pool();
  // More throwing jobs than workers: had a throw ended its worker, the pool
  // could run nothing afterwards.
  for (int round = 0; round < 3; ++round) {
    Result<int> failed = pool->run<int>([]() -> Result<int> { throw std::runtime_error("disk on fire"); });
    EXPECT_THAT(failed, HasCode(ErrorCode::kInternal));
    EXPECT_THAT(failed, HasMessage("A blocking job failed: disk on fire"));
    EXPECT_FALSE(failed.error().recoverable());

    Result<int> odd = pool->run<int>([]() -> Result<int> { throw 7; });
    EXPECT_THAT(odd, HasMessage("A blocking job failed: unknown exception"));

    ASSERT_THAT(pool->submit([] { throw std::logic_error("bare job"); }), IsOk());
  }
  Result<int> still = pool->run<int>([] { return Result<int>(1); });
  EXPECT_THAT(still, IsOk());
}

TEST(BlockingPoolTest, ShuttingDownRunsQueuedJobsThenRefusesNewOnes) {
  auto pool = make_pool();
  Gate gate;
  Arrivals running;
  std::atomic<int> ran{0};
  for (int i = 0; i < 2; ++i)
    ASSERT_THAT(pool->submit([&] {
      running.arrive();
      gate.wait();
      ++ran;
    }),
                IsOk());
  ASSERT_TRUE(running.wait_for(2));
  for (int i = 0; i < 2; ++i) ASSERT_THAT(pool->submit([&] { ++ran; }), IsOk());
  std::thread opener([&] {
    std::this_thread::sleep_for(20ms);
    gate.open();
  });
  pool->shut_down();
  opener.join();
  EXPECT_EQ(ran, 4);

  Status late = pool->submit([] {});
  EXPECT_THAT(late, HasCode(ErrorCode::kInternal));
  EXPECT_THAT(late, HasMessage("Blocking worker stopped"));
  Result<int> waited = pool->run<int>([] { return Result<int>(1); });
  EXPECT_THAT(waited, HasMessage("Blocking worker stopped"));
}

// A caller waiting in run whose job is dropped unrun is woken with an error
// rather than left waiting for ever.
TEST(BlockingPoolTest, AReplyChannelClosedWithoutAnswerGivesWorkerStopped) {
  auto channel = std::make_shared<support::ReplyChannel<Result<int>>>();
  { support::ReplySender<Result<int>> sender(channel); }
  EXPECT_FALSE(channel->receive().has_value());
}

// The last owner of a pool can be one of its own jobs: the worker that
// destroys the pool must not join itself, and must still end.
TEST(BlockingPoolTest, APoolDestroyedByItsOwnJobDoesNotJoinItsWorker) {
  const size_t before = ::tarnwick::testing::thread_count();
  auto pool = std::make_shared<std::unique_ptr<BlockingPool>>(make_pool());
  std::promise<void> destroyed;
  std::future<void> done = destroyed.get_future();
  BlockingPool* raw = pool->get();
  ASSERT_THAT(raw->submit([pool, &destroyed]() mutable {
    pool->reset();
    destroyed.set_value();
  }),
              IsOk());
  pool.reset();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "the pool's teardown deadlocked on its own worker";
  // The worker left to end by itself does so.
  EXPECT_TRUE(::tarnwick::testing::threads_reach(before));
}

}  // namespace
}  // namespace tarnwick::engine
