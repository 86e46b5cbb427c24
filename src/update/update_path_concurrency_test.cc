// The update path with calls on several threads at once: what its two locks
// promise. These cases also run under ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "testing/matchers.h"
#include "update/update_path.h"
#include "update/update_test_support.h"

namespace tarnwick::update {
namespace {

using test_support::FakeClock;
using test_support::release;
using test_support::ScriptedUpdater;
using testing::HasContext;
using testing::IsOk;

// Long enough for a test that is stuck to be seen as stuck, never reached
// by one that works.
constexpr auto kStuck = std::chrono::seconds(30);

// One side waits in the Updater until the test opens the gate.
struct Gate {
  std::promise<void> entered;
  std::promise<void> opened;
  std::shared_future<void> open_signal = opened.get_future().share();
  std::function<void()> hold() {
    return [this] {
      entered.set_value();
      open_signal.wait();
    };
  }
};

struct RacingFixture {
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  UpdatePath path{"0.4.0", std::make_shared<FakeClock>(1'000'000), updater};
};

TEST(UpdatePathConcurrencyTest, TwoChecksAtOnceMakeOneUpdaterCall) {
  RacingFixture f;
  Gate gate;
  f.updater->during_check = gate.hold();
  f.updater->script_check(release("0.5.0"));
  auto first = std::async(std::launch::async, [&] { return f.path.check(false); });
  gate.entered.get_future().wait();
  // The second check waits for the attempt lock, then finds the fresh
  // outcome kept.
  auto second = std::async(std::launch::async, [&] { return f.path.check(false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  gate.opened.set_value();
  Result<UpdateStatus> a = first.get();
  Result<UpdateStatus> b = second.get();
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(f.updater->check_calls.load(), 1);
}

TEST(UpdatePathConcurrencyTest, StatusAnswersAtOnceWhileACheckWaits) {
  RacingFixture f;
  Gate gate;
  f.updater->during_check = gate.hold();
  f.updater->script_check(release("0.5.0"));
  auto check = std::async(std::launch::async, [&] { return f.path.check(true); });
  gate.entered.get_future().wait();
  auto status = std::async(std::launch::async, [&] { return f.path.status(); });
  const bool answered = status.wait_for(kStuck) == std::future_status::ready;
  gate.opened.set_value();
  ASSERT_TRUE(answered) << "status waited for the check";
  EXPECT_EQ(status.get().state, UpdateState::kUpToDate);
  ASSERT_THAT(check.get(), IsOk());
  EXPECT_EQ(f.path.status().state, UpdateState::kAvailable);
}

struct DuringDownloadCase {
  const char* name;
  CheckOutcome found_meanwhile;
  bool download_ok;
  bool downloaded_after;
  std::optional<Release> pending_after;
  friend void PrintTo(const DuringDownloadCase& c, std::ostream* os) { *os << c.name; }
};

class CheckDuringDownloadTest : public ::testing::TestWithParam<DuringDownloadCase> {};

// A check that runs while the archive comes in: the flag ends up set only
// for the release that is still pending, never for one that replaced it.
TEST_P(CheckDuringDownloadTest, LeavesFlagAndReleaseConsistent) {
  const DuringDownloadCase& c = GetParam();
  RacingFixture f;
  f.updater->script_check(release("0.5.0"));
  f.updater->script_check(c.found_meanwhile);
  ASSERT_THAT(f.path.check(false), IsOk());
  Gate gate;
  f.updater->during_download = gate.hold();
  auto download =
      std::async(std::launch::async, [&] { return f.path.download([](uint64_t, std::optional<uint64_t>) {}); });
  gate.entered.get_future().wait();
  // The download holds no lock while it runs: the check goes through.
  auto check = std::async(std::launch::async, [&] { return f.path.check(true); });
  const bool checked = check.wait_for(kStuck) == std::future_status::ready;
  gate.opened.set_value();
  ASSERT_TRUE(checked) << "the check waited for the download";
  (void)check.get();

  Result<UpdateStatus> downloaded = download.get();
  EXPECT_EQ(downloaded.ok(), c.download_ok);
  if (!c.download_ok) {
    EXPECT_THAT(downloaded, HasContext("reason", "corruptDownload"));
  }
  const UpdateStatus status = f.path.status();
  EXPECT_EQ(status.downloaded, c.downloaded_after);
  EXPECT_EQ(status.available, c.pending_after);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckDuringDownloadTest,
    ::testing::Values(DuringDownloadCase{"SameRelease", release("0.5.0"), true, true, release("0.5.0")},
                      DuringDownloadCase{"OtherRelease", release("0.5.1"), false, false, release("0.5.1")},
                      DuringDownloadCase{"NoRelease", std::optional<Release>(), false, false, std::nullopt},
                      DuringDownloadCase{"CheckFailed", UpdateFault::kOffline, true, true, release("0.5.0")}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks, downloads and status reads mixed on several threads; once they
// are done, a set flag always goes with a pending release.
TEST(UpdatePathConcurrencyTest, MixedCallsKeepTheFlagWithAPendingRelease) {
  RacingFixture f;
  f.updater->script_check(release("0.5.0"));
  f.updater->script_check(release("0.5.1"));
  f.updater->script_check(std::optional<Release>());
  f.updater->script_check(release("0.5.1"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&f, t] {
      for (int i = 0; i < 50; ++i) {
        if ((i + t) % 3 == 0) (void)f.path.check(true);
        if ((i + t) % 3 == 1) (void)f.path.download([](uint64_t, std::optional<uint64_t>) {});
        const UpdateStatus status = f.path.status();
        (void)status;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const UpdateStatus status = f.path.status();
  if (status.downloaded) {
    EXPECT_EQ(status.state, UpdateState::kAvailable);
  }
}

}  // namespace
}  // namespace tarnwick::update
