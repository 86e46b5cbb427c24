#include "zoom/zoom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "testing/matchers.h"

namespace tarnwick::zoom {
namespace {

using ::testing::ElementsAre;
using testing::HasCode;
using testing::HasMessage;
using ::testing::IsEmpty;
using testing::IsOk;

// Records every factor it is given; refuses them all once told to.
class RecordingView final : public shell::WebView {
 public:
  Status set_zoom_factor(double factor) override {
    std::lock_guard lock(mutex_);
    // A refusal returns before the factor is recorded, so `factors_` holds only accepted ones.
    if (refuse) return AppError::internal("the web view is gone");
    factors_.push_back(factor);
    return {};
  }
  // Zoom uses only the factor, so no channel is needed here.
  std::shared_ptr<shell::Channel> channel(std::uint64_t) override { return nullptr; }
  std::vector<double> factors() const {
    std::lock_guard lock(mutex_);
    return factors_;
  }
  bool refuse = false;

 private:
  mutable std::mutex mutex_;
  std::vector<double> factors_;
};

// `levels` has one entry for each step, `factors` one for each change the view was given. Six
// steps in from 100 give six levels but five factors, because the last step stays at 200.
struct StepCase {
  const char* name;
  uint16_t start;
  ZoomIntent intent;
  int times;
  std::vector<uint16_t> levels;
  std::vector<double> factors;
};

TEST(ZoomTest, StepsMoveAlongTheLadderAndLeaveTheViewAloneAtItsEnds) {
  const StepCase cases[] = {
      {"in from 100", 100, ZoomIntent::kIn, 6, {110, 125, 150, 175, 200, 200}, {1.1, 1.25, 1.5, 1.75, 2.0}},
      {"out from 100", 100, ZoomIntent::kOut, 6, {90, 80, 75, 67, 50, 50}, {0.9, 0.8, 0.75, 0.67, 0.5}},
      {"reset at 100", 100, ZoomIntent::kReset, 1, {100}, {}},
      {"reset at 150", 150, ZoomIntent::kReset, 1, {100}, {1.0}},
      // Levels between rungs, or past the ends, step to the next rung.
      {"in from 120", 120, ZoomIntent::kIn, 1, {125}, {1.25}},
      {"out from 120", 120, ZoomIntent::kOut, 1, {110}, {1.1}},
      {"in from 300", 300, ZoomIntent::kIn, 1, {200}, {2.0}},
      {"out from 20", 20, ZoomIntent::kOut, 1, {50}, {0.5}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Zoom zoom(c.start);
    RecordingView view;
    std::vector<uint16_t> levels;
    for (int i = 0; i < c.times; ++i) {
      Result<uint16_t> level = zoom.step(c.intent, view);
      ASSERT_THAT(level, IsOk());
      levels.push_back(*level);
    }
    EXPECT_EQ(levels, c.levels);
    // Exact comparison of doubles works here: 110 / 100.0 rounds to the same double as the literal
    // 1.1.
    EXPECT_EQ(view.factors(), c.factors);
    EXPECT_EQ(zoom.level(), c.levels.back());
  }
}

TEST(ZoomTest, RestoreSetsARungEvenWhenItIsTheLevelAndIgnoresAnythingElse) {
  Zoom zoom;
  RecordingView view;
  ASSERT_THAT(zoom.restore(125, view), IsOk());
  // Restoring the current level again must still reach the view, which is why 1.25 is expected
  // twice below.
  EXPECT_EQ(*zoom.restore(125, view), std::optional<uint16_t>(125));
  EXPECT_THAT(view.factors(), ElementsAre(1.25, 1.25));
  // The step leads to 150 only if restore recorded 125 as the level.
  EXPECT_EQ(*zoom.step(ZoomIntent::kIn, view), 150);

  // A new view, so that the factors recorded above do not count. The levels tried lie between
  // rungs, below the ladder and above it, up to the largest uint16_t.
  RecordingView untouched;
  for (uint16_t level : {120, 99, 0, 300, 65535}) {
    Result<std::optional<uint16_t>> restored = zoom.restore(level, untouched);
    // A level that is no rung is not an error: the result is ok and holds an empty optional.
    ASSERT_THAT(restored, IsOk());
    EXPECT_EQ(*restored, std::nullopt) << level;
  }
  EXPECT_THAT(untouched.factors(), IsEmpty());
  EXPECT_EQ(zoom.level(), 150);
}

TEST(ZoomTest, ARefusedFactorKeepsTheLevelAndGivesTheViewsError) {
  Zoom zoom;
  RecordingView view;
  view.refuse = true;
  EXPECT_THAT(zoom.step(ZoomIntent::kIn, view), HasMessage("the web view is gone"));
  // 150 is a rung, so restore gets as far as the view and meets its refusal.
  EXPECT_THAT(zoom.restore(150, view), HasMessage("the web view is gone"));
  EXPECT_EQ(zoom.level(), 100);

  const AppError refused = zoom_refused(AppError::internal("the web view is gone"));
  EXPECT_THAT(Status(refused), HasCode(ErrorCode::kInternal));
  EXPECT_EQ(refused.message(), "The window could not be zoomed: the web view is gone");
  EXPECT_TRUE(refused.recoverable());
  EXPECT_TRUE(refused.context().empty());
}

// A view that holds the first factor until it is let go.
class HeldView final : public shell::WebView {
 public:
  Status set_zoom_factor(double factor) override {
    std::unique_lock lock(mutex_);
    factors_.push_back(factor);
    entered_ = true;
    changed_.notify_all();
    // Waiting gives up `mutex_`, so the test can call factors() and release() meanwhile. A second
    // factor also ends the wait: if two steps overlapped, the test would fail its checks instead
    // of hanging.
    changed_.wait(lock, [&] { return released_ || factors_.size() > 1; });
    return {};
  }
  std::shared_ptr<shell::Channel> channel(std::uint64_t) override { return nullptr; }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    // The flag stays set, so this returns at once when the factor arrived before the call.
    changed_.wait(lock, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<double> factors() {
    std::lock_guard lock(mutex_);
    return factors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<double> factors_;
  bool entered_ = false;
  bool released_ = false;
};

TEST(ZoomTest, ASecondStepWaitsForTheFirstAndStartsFromItsResult) {
  Zoom zoom;
  HeldView view;
  std::optional<uint16_t> first;
  std::optional<uint16_t> second;
  std::thread one([&] { first = *zoom.step(ZoomIntent::kIn, view); });
  // From here on the first step is inside the view and holds the zoom's lock. Without this wait,
  // the second thread could get there first.
  view.wait_entered();
  std::atomic<bool> second_done{false};
  std::thread two([&] {
    second = *zoom.step(ZoomIntent::kIn, view);
    second_done = true;
  });
  // The second step cannot reach the view while the first holds the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The sleep gives the second step time to get through if it could. A slow thread can only make
  // these two checks pass, not fail.
  EXPECT_FALSE(second_done);
  EXPECT_EQ(view.factors().size(), 1u);
  view.release();
  // Joining both threads comes before reading `first` and `second`, which are plain variables
  // written by those threads.
  one.join();
  two.join();
  EXPECT_EQ(first, 110);
  // 125 shows that the second step read the level after the first had stored 110; starting from
  // 100 it would also have ended at 110.
  EXPECT_EQ(second, 125);
  EXPECT_THAT(view.factors(), ElementsAre(1.1, 1.25));
}

TEST(ZoomTest, IntentsReadOnlyTheirThreeWords) {
  EXPECT_EQ(*read_zoom_intent(support::Json("in")), ZoomIntent::kIn);
  EXPECT_EQ(*read_zoom_intent(support::Json("out")), ZoomIntent::kOut);
  EXPECT_EQ(*read_zoom_intent(support::Json("reset")), ZoomIntent::kReset);
  // Case matters and the empty word is refused; below, so is a number, even one that would be a
  // valid index.
  for (const char* word : {"bigger", "In", ""}) EXPECT_FALSE(read_zoom_intent(support::Json(word)).ok()) << word;
  EXPECT_FALSE(read_zoom_intent(support::Json(1)).ok());
  EXPECT_EQ(to_string(ZoomIntent::kReset), "reset");
}

}  // namespace
}  // namespace tarnwick::zoom
