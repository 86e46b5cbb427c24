/*
 * Exercises EngineMap with a fake engine that counts its live instances and with starters that
 * mostly count their calls, so a test can tell how many engines were started and how many still
 * live. Gates and short sleeps hold one start open while another thread calls in, which brings
 * about the overlaps the map has rules for: shared starts, shared failures and a removal that
 * overtakes a start. Results written by threads are read after the join.
 */
#include "app_state/engine_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/matchers.h"

namespace tarnwick::app_state {
namespace {

using core::model::ProjectReference;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using namespace std::chrono_literals;

struct CountingEngine {
  explicit CountingEngine(std::string id, std::atomic<int>& alive) : id(std::move(id)), alive(alive) { ++alive; }
  ~CountingEngine() { --alive; }
  std::string id;
  // A reference to the test's counter, which has to be declared before the map: the map is then
  // destroyed first, and the engines it still holds can count themselves down.
  std::atomic<int>& alive;
};
using Map = EngineMap<CountingEngine>;

// Stands in for the registry and knows every id, so an error in these tests comes from the starter
// and not from the lookup.
Result<ProjectReference> find_any(std::string_view id) {
  ProjectReference entry;
  entry.id = std::string(id);
  return entry;
}

// A gate the test opens; a waiter gives up after five seconds so that a
// fault shows as a failure, not a hang.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a wait that comes after open returns true at
    // once. False means that five seconds passed with the gate still closed.
    return cv_.wait_for(lock, 5s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(EngineMap, ConcurrentFirstUsesStartOneEngine) {
  std::atomic<int> alive = 0;
  std::atomic<int> starts = 0;
  Map map([&](const ProjectReference& entry) -> Result<std::shared_ptr<CountingEngine>> {
    ++starts;
    std::this_thread::sleep_for(20ms);  // keep the start open while the others arrive
    return std::make_shared<CountingEngine>(entry.id, alive);
  });
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<CountingEngine>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto engine = map.engine("p", find_any);
      if (engine.ok()) seen[i] = *engine;
    });
  }
  for (auto& thread : threads) thread.join();
  // Holds for any timing: a thread too late to join the pending start finds the engine already
  // recorded in the map.
  EXPECT_EQ(starts, 1);
  for (const auto& engine : seen) EXPECT_EQ(engine, seen[0]);
  EXPECT_NE(seen[0], nullptr);
  // Releases the eight references of the test; the threads' own went when they ended, so the one
  // engine still alive is the map's.
  seen.clear();
  EXPECT_EQ(alive, 1) << "the map keeps its own reference";
}

TEST(EngineMap, WaitersShareAFailedStartAndTheNextUseTriesAgain) {
  // The second caller must reach the map while the first start is blocked;
  // on a loaded machine it may come too late and start on its own, so the
  // scene is played again until it joined the blocked start.
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::atomic<int> alive = 0;
    std::atomic<int> starts = 0;
    Gate release;
    Map map([&](const ProjectReference& entry) -> Result<std::shared_ptr<CountingEngine>> {
      if (++starts == 1) {
        release.wait();
        return AppError::internal("Starting blocking worker failed: no threads");
      }
      return std::make_shared<CountingEngine>(entry.id, alive);
    });
    Result<std::shared_ptr<CountingEngine>> first = AppError::internal("unset");
    Result<std::shared_ptr<CountingEngine>> second = AppError::internal("unset");
    std::thread a([&] { first = map.engine("p", find_any); });
    while (starts == 0) std::this_thread::yield();
    std::thread b([&] { second = map.engine("p", find_any); });
    std::this_thread::sleep_for(20ms);
    release.open();
    a.join();
    b.join();
    if (starts != 1) continue;  // the second caller came after the failure
    EXPECT_THAT(first, HasMessage("Starting blocking worker failed: no threads"));
    EXPECT_THAT(second, HasMessage("Starting blocking worker failed: no threads"));
    EXPECT_EQ(map.lookup("p"), nullptr);
    EXPECT_THAT(map.engine("p", find_any), IsOk());
    // The shared failure counts one start and the retry one more, 1 + 1 = 2: the failed start left
    // neither an engine nor a pending entry behind.
    EXPECT_EQ(starts, 2);
    return;
  }
  FAIL() << "the second caller never reached the map during the first start";
}

TEST(EngineMap, EnginesOfDifferentProjectsStartSideBySide) {
  std::atomic<int> alive = 0;
  Gate second_started;
  std::atomic<bool> first_saw_second = false;
  Map map([&](const ProjectReference& entry) -> Result<std::shared_ptr<CountingEngine>> {
    if (entry.id == "a") {
      // Blocks until b's start runs: it would never run if a start held the
      // map's lock.
      first_saw_second = second_started.wait();
    } else {
      second_started.open();
    }
    return std::make_shared<CountingEngine>(entry.id, alive);
  });
  std::thread a([&] { EXPECT_THAT(map.engine("a", find_any), IsOk()); });
  std::thread b([&] {
    // Lets a's start begin first. In the other order the gate would be open already, and a's wait
    // would succeed without showing that the two starts overlap.
    std::this_thread::sleep_for(10ms);
    EXPECT_THAT(map.engine("b", find_any), IsOk());
  });
  a.join();
  b.join();
  EXPECT_TRUE(first_saw_second);
}

TEST(EngineMap, ARemovalDuringAStartLeavesThatEngineToItsCaller) {
  std::atomic<int> alive = 0;
  std::atomic<int> starts = 0;
  Gate in_start;
  Gate release;
  Map map([&](const ProjectReference& entry) -> Result<std::shared_ptr<CountingEngine>> {
    if (++starts == 1) {
      in_start.open();
      release.wait();
    }
    return std::make_shared<CountingEngine>(entry.id, alive);
  });
  std::shared_ptr<CountingEngine> stale;
  std::thread command([&] {
    auto engine = map.engine("p", find_any);
    if (engine.ok()) stale = *engine;
  });
  // Waits until the starter runs, when the start is surely recorded as pending. A drop before that
  // would find nothing to erase, and the engine would be kept.
  ASSERT_TRUE(in_start.wait());
  // Erases the pending entry, so when the start finishes, engine() no longer finds its own record
  // there and hands the result to its caller without storing it.
  map.drop("p");  // the settings changed while the old settings were being read
  release.open();
  command.join();
  ASSERT_NE(stale, nullptr);
  EXPECT_EQ(map.lookup("p"), nullptr) << "an engine with the old settings is not recorded";
  auto fresh = map.engine("p", find_any);
  ASSERT_THAT(fresh, IsOk());
  // The old engine is still held in stale, so the new one cannot have been given the same address.
  EXPECT_NE(*fresh, stale);
  EXPECT_EQ(starts, 2);
}

TEST(EngineMap, DroppingTheLastReferenceEndsTheEngineBeforeDropReturns) {
  std::atomic<int> alive = 0;
  Map map([&](const ProjectReference& entry) -> Result<std::shared_ptr<CountingEngine>> {
    return std::make_shared<CountingEngine>(entry.id, alive);
  });
  // The returned reference ends with this statement, which leaves the map's as the only one.
  ASSERT_THAT(map.engine("p", find_any), IsOk());
  ASSERT_EQ(alive, 1);
  map.drop("p");
  EXPECT_EQ(alive, 0);

  auto held = map.engine("p", find_any);
  ASSERT_THAT(held, IsOk());
  map.drop("p");
  EXPECT_EQ(alive, 1) << "a command's reference keeps the engine until its call ends";
  // Overwriting the result releases the engine it held, now the last reference.
  held = AppError::internal("released");
  EXPECT_EQ(alive, 0);
  map.drop("never-started");
}

TEST(EngineMap, AStartThatThrowsFailsInsteadOfLeavingWaitersBlocked) {
  Map map([](const ProjectReference&) -> Result<std::shared_ptr<CountingEngine>> { throw std::runtime_error("boom"); });
  EXPECT_THAT(map.engine("p", find_any), HasMessage("Starting the project engine failed: boom"));
  EXPECT_EQ(map.lookup("p"), nullptr);
}

}  // namespace
}  // namespace tarnwick::app_state
