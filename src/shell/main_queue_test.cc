/*
 * Checks the queue's order, batching, waking and closing, mostly on one thread where each wake and
 * run can be counted. One test runs posting threads against a separate draining thread that is
 * first held up inside a job. That test has its own mutex, condition variable and pending flag,
 * which stand in for a main loop woken by the queue.
 */
#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/poster_storm.h"

namespace tarnwick::shell {
namespace {

struct Delivered {
  std::uint64_t view;
  std::uint64_t document;
  std::string batch;
  bool operator==(const Delivered&) const = default;
};

TEST(MainQueueTest, JobsRunInOrderAndMessagesBatchBetweenThem) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  std::vector<std::string> seen;
  std::vector<Delivered> delivered;
  queue.post_message(1, 1, "1");
  queue.post_message(2, 1, "\"a\"");
  queue.post_message(1, 1, "2");
  queue.post([&] { seen.push_back("job"); });
  queue.post_message(1, 1, "3");
  queue.post_message(1, 2, "4");
  EXPECT_EQ(wakes, 1) << "only the first post of an empty queue wakes the main thread";
  queue.drain([&](std::uint64_t view, std::uint64_t document, std::string batch) {
    seen.push_back("batch");
    delivered.push_back({view, document, std::move(batch)});
  });
  // The first two batches are pages (1,1) and (2,1), sent before the job runs. Message 3 comes
  // after the job and so starts a new batch, and document 2 of view 1 is kept apart from document
  // 1.
  EXPECT_EQ(seen, (std::vector<std::string>{"batch", "batch", "job", "batch", "batch"}));
  EXPECT_EQ(delivered, (std::vector<Delivered>{{1, 1, "[1,2]"}, {2, 1, "[\"a\"]"}, {1, 1, "[3]"}, {1, 2, "[4]"}}));
}

TEST(MainQueueTest, WorkPostedWhileDrainingWaitsForTheNextDrain) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  int runs = 0;
  queue.post([&] {
    ++runs;
    queue.post([&] { ++runs; });
  });
  queue.drain(nullptr);
  EXPECT_EQ(runs, 1);
  // The inner post finds the queue empty, because the drain had already swapped its items out, and
  // so it wakes a second time.
  EXPECT_EQ(wakes, 2);
  queue.drain(nullptr);
  EXPECT_EQ(runs, 2);
}

// Eight threads post while the main thread drains; each one's posts come out
// in its own order, and a poster never waits for a drain, not even while
// the main thread is held up inside a job.
TEST(MainQueueTest, EightPostersKeepTheirOrderAndNeverWait) {
  std::mutex mutex;
  std::condition_variable woken;
  bool pending = false;
  MainQueue queue([&] {
    std::lock_guard lock(mutex);
    pending = true;
    woken.notify_one();
  });

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue.post([released] { released.wait(); });  // the main thread is stuck in this job

  // Every second index a job, the others messages.
  testing::PosterStorm storm(queue, 8, 2000, 2);
  storm.start();
  std::thread main_thread([&] {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        // closed() takes the queue's mutex while this one is held. That cannot deadlock with the
        // wake function, which takes this mutex only after push() has released the queue's.
        woken.wait(lock, [&] { return pending || queue.closed(); });
        // Cleared before draining, so that a wake during the drain sets it again and leads to
        // another round; clearing it afterwards could lose that wake.
        pending = false;
      }
      if (queue.closed()) return;
      queue.drain(
          [&](std::uint64_t view, std::uint64_t document, std::string batch) { storm.deliver(view, document, batch); });
    }
  });
  storm.join();
  // Must be checked before the release below, while the first job still blocks the draining
  // thread.
  EXPECT_TRUE(storm.all_finished()) << "every poster finished while the main thread was still held up";
  release.set_value();

  // Posted after every poster has finished, so when this job runs, all their jobs have run and
  // their messages have been delivered.
  std::promise<void> all_drained;
  queue.post([&] { all_drained.set_value(); });
  all_drained.get_future().wait();
  queue.close();
  {
    // The closed state is not guarded by this mutex. Taking it here means the draining thread has
    // either not yet tested its condition, and will see the close, or is already waiting and gets
    // the notification.
    std::lock_guard lock(mutex);
    woken.notify_one();
  }
  main_thread.join();

  // Read only after the join, when no thread can still be delivering to the storm.
  EXPECT_TRUE(storm.arrived_in_order());
}

TEST(MainQueueTest, DropsEverythingOnceClosed) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  int runs = 0;
  auto counted = std::make_shared<int>(0);
  queue.post([&, counted] { ++runs; });
  queue.close();
  // A count of 1 leaves only the test's own pointer, so the copy captured by the queued job has
  // been destroyed.
  EXPECT_EQ(counted.use_count(), 1) << "what was queued is let go at once";
  EXPECT_FALSE(queue.post([&] { ++runs; }));
  EXPECT_FALSE(queue.post_message(1, 1, "1"));
  bool delivered = false;
  queue.drain([&](std::uint64_t, std::uint64_t, std::string) { delivered = true; });
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(delivered);
  // The one wake is from the post before closing; refused posts return before they reach the wake
  // function.
  EXPECT_EQ(wakes, 1);
}

TEST(MainQueueTest, AJobThatClosesTheQueueEndsTheDrain) {
  MainQueue queue([] {});
  int runs = 0;
  // Both jobs are swapped out by the same drain, so it is the check before each item that stops
  // the second one, not the emptying of the queue.
  queue.post([&] { queue.close(); });
  queue.post([&] { ++runs; });
  queue.drain(nullptr);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace tarnwick::shell
