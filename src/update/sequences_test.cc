/*
 * Runs the download and install sequences over a real UpdatePath whose Updater is scripted, and
 * compares the JSON frames sent, the answer returned and the number of Updater calls. A test that
 * needs a pending release scripts a check and runs it first, because a download works only on what
 * a check left behind. The install cases are a table in which several refusals can apply at once,
 * so each row shows which one wins. The last test holds a live write marker instead of passing a
 * count by hand.
 */
#include "update/sequences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/storage/atomic_write.h"
#include "testing/matchers.h"
#include "update/update_test_support.h"

namespace tarnwick::update {
namespace {

using test_support::FakeClock;
using test_support::release;
using test_support::ScriptedUpdater;
using ::testing::ElementsAre;
using testing::HasCode;
using testing::HasContext;
using testing::HasMessage;
using testing::IsOk;

// `path` is declared after `updater` because its initializer copies that pointer and members are
// built in declaration order. No record file is given, so nothing is read from or written to disk
// for a check.
struct Fixture {
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  UpdatePath path{"0.4.0", std::make_shared<FakeClock>(1'000), updater};
  std::vector<std::string> frames;
  // The returned callback captures `this`, so it must not be called once the fixture is gone. It
  // answers true for every frame, which stands for a page that still listens.
  FrameSender sender() {
    return [this](std::string json) {
      frames.push_back(std::move(json));
      return true;
    };
  }
  // A failed ASSERT_THAT leaves only this helper, not the test that called it, so such a test
  // would go on with nothing pending.
  void make_pending() {
    updater->script_check(release("0.5.0"));
    ASSERT_THAT(path.check(false), IsOk());
  }
  // The announced version is read before the download starts, so a test must call make_pending()
  // first if its frames are to carry a version.
  Result<UpdateStatus> download() { return download_with_frames(path, announced_version(path), sender()); }
};

TEST(DownloadWithFramesTest, NothingPendingSendsStartedAndFinishedWithAnEmptyVersion) {
  Fixture f;
  Result<UpdateStatus> answer = f.download();
  ASSERT_THAT(answer, IsOk());
  EXPECT_EQ(answer->state, UpdateState::kUpToDate);
  // UpdatePath::download answers before it reaches the Updater when nothing is pending, yet the
  // frames still open and close.
  EXPECT_EQ(f.updater->download_calls.load(), 0);
  EXPECT_THAT(f.frames, ElementsAre(R"({"event":"started","data":{"version":"","total":null}})",
                                    R"({"event":"finished","data":{"version":""}})"));
}

TEST(DownloadWithFramesTest, ADownloadSendsEveryChunkThenFinished) {
  Fixture f;
  f.make_pending();
  // Each pair is the bytes received and the total. The started frame goes out ahead of the first
  // chunk, so its total is null even though both chunks report 10.
  f.updater->script_download({{4, 10}, {10, 10}}, std::monostate{});
  Result<UpdateStatus> answer = f.download();
  ASSERT_THAT(answer, IsOk());
  EXPECT_TRUE(answer->downloaded);
  EXPECT_THAT(f.frames, ElementsAre(R"({"event":"started","data":{"version":"0.5.0","total":null}})",
                                    R"({"event":"progress","data":{"received":4,"total":10}})",
                                    R"({"event":"progress","data":{"received":10,"total":10}})",
                                    R"({"event":"finished","data":{"version":"0.5.0"}})"));
}

TEST(DownloadWithFramesTest, AFailedDownloadSendsNoFinished) {
  Fixture f;
  f.make_pending();
  // A chunk without a total becomes null in its frame. The fault's reason travels in the answer
  // alone; in the frames, the failure shows only as a missing finished.
  f.updater->script_download({{7, std::nullopt}}, UpdateFault::kBadSignature);
  Result<UpdateStatus> answer = f.download();
  EXPECT_THAT(answer, HasContext("reason", "badSignature"));
  EXPECT_THAT(f.frames, ElementsAre(R"({"event":"started","data":{"version":"0.5.0","total":null}})",
                                    R"({"event":"progress","data":{"received":7,"total":null}})"));
}

// The page may have closed its channel: every frame fails, by answer or by
// throwing, and the download still runs to its end.
TEST(DownloadWithFramesTest, FramesThatCannotBeSentAreDroppedAndTheDownloadGoesOn) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "sender throws" : "sender refuses");
    Fixture f;
    f.make_pending();
    f.updater->script_download({{1, 3}, {2, 3}, {3, 3}}, std::monostate{});
    int attempts = 0;
    Result<UpdateStatus> answer = download_with_frames(f.path, "0.5.0", [&](std::string) -> bool {
      ++attempts;
      if (throws) throw std::runtime_error("channel closed");
      return false;
    });
    ASSERT_THAT(answer, IsOk());
    EXPECT_TRUE(answer->downloaded);
    // One started, three progress and one finished make five. A sequence that gave up after the
    // first failed frame would stop at one.
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(f.updater->download_calls.load(), 1);
  }
}

struct InstallCase {
  const char* name;
  bool has_updater;
  uint64_t writes_in_flight;
  bool downloaded;
  // Matters only in the rows that expect one install call; the others are refused before this
  // outcome is used.
  StepOutcome install_outcome;
  // Empty: the install went ahead and answered success.
  std::string expected_reason;
  int expected_install_calls;
  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class InstallTest : public ::testing::TestWithParam<InstallCase> {};

// The checks come in a fixed order: no updater, writes in flight, nothing
// downloaded; only then is the Updater asked to install.
TEST_P(InstallTest, RefusesInOrderBeforeAskingTheUpdater) {
  const InstallCase& c = GetParam();
  auto updater = std::make_shared<ScriptedUpdater>();
  // The scripted Updater exists even when the path gets none, so that its install count can still
  // be read as zero.
  UpdatePath path("0.4.0", std::make_shared<FakeClock>(1'000), c.has_updater ? updater : nullptr);
  updater->script_check(release("0.5.0"));
  updater->script_install(c.install_outcome);
  // The flag can be set only by a successful download, and a download needs a pending release, so
  // the check has to come first.
  if (c.has_updater && c.downloaded) {
    ASSERT_THAT(path.check(false), IsOk());
    ASSERT_THAT(path.download([](uint64_t, std::optional<uint64_t>) {}), IsOk());
  }
  Status answer = path.install(c.writes_in_flight);
  if (c.expected_reason.empty()) {
    EXPECT_THAT(answer, IsOk());
  } else {
    EXPECT_THAT(answer, HasContext("reason", c.expected_reason));
  }
  EXPECT_EQ(updater->install_calls.load(), c.expected_install_calls);
  // A failed install keeps the download, so the user may try again.
  if (c.downloaded) {
    EXPECT_TRUE(path.status().downloaded);
  }
}

// In the first row all three refusals apply (no Updater, two writes, no download) and
// "unavailable" wins; in the second row two apply and "writeInFlight" wins.
INSTANTIATE_TEST_SUITE_P(
    Order, InstallTest,
    ::testing::Values(InstallCase{"NoUpdaterWinsOverWritesInFlight", false, 2, false, {}, "unavailable", 0},
                      InstallCase{"WritesInFlightWinOverNothingDownloaded", true, 1, false, {}, "writeInFlight", 0},
                      InstallCase{"WritesInFlightWithADownload", true, 1, true, {}, "writeInFlight", 0},
                      InstallCase{"NothingDownloaded", true, 0, false, {}, "corruptDownload", 0},
                      InstallCase{"InstallFails", true, 0, true, UpdateFault::kInstallFailed, "installFailed", 1},
                      InstallCase{"InstallGoesAhead", true, 0, true, std::monostate{}, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The install reads the store's own count of writes in flight.
TEST(InstallUpdateTest, OneSaveInProgressRefusesTheRestart) {
  Fixture f;
  f.make_pending();
  ASSERT_THAT(f.path.download([](uint64_t, std::optional<uint64_t>) {}), IsOk());
  // The lambda limits the life of `saving`: install_update reads the count while it is 1, and the
  // marker is gone before the second call below.
  Status answer = [&] {
    core::storage::WriteInFlight saving;
    return install_update(f.path);
  }();
  EXPECT_THAT(answer, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(answer, HasMessage("Tarnwick is still saving. The restart will wait for it."));
  EXPECT_THAT(answer, HasContext("writesInFlight", "1"));
  EXPECT_EQ(f.updater->install_calls.load(), 0);
  // With no write left the same call passes the guard and reaches the Updater. No install outcome
  // is scripted here, so the expectation rests on the scripted Updater failing by default.
  EXPECT_THAT(install_update(f.path), HasContext("reason", "installFailed"));
  EXPECT_EQ(f.updater->install_calls.load(), 1);
}

}  // namespace
}  // namespace tarnwick::update
