/*
 * Checks UpdatePath call by call, with a clock the tests set by hand and an Updater whose outcomes
 * are scripted in advance. Tables cover when a check asks again, which later findings clear the
 * downloaded flag, and what a second start takes back from the record file. Call counts carry much
 * of the proof, since a kept answer and a new one can look the same. Scripted outcomes are handed
 * out in the order they were queued, so each test queues them before the checks that use them.
 */
#include "update/update_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/json.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"
#include "update/check_record.h"
#include "update/update_test_support.h"

namespace tarnwick::update {
namespace {

using test_support::FakeClock;
using test_support::release;
using test_support::ScriptedUpdater;
using testing::HasCode;
using testing::HasContext;
using testing::HasMessage;
using testing::IsOk;

// Far enough above zero that the cases which move the clock back, by up to 90'000'000 ms, still
// give a positive time.
constexpr uint64_t kT = 1'750'000'000'000;

// The test keeps its own pointers to the clock and the Updater, so it can move time and script
// outcomes after the path is built. Both come before `path`, whose initializer copies them.
struct PathFixture {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kT);
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  UpdatePath path{"0.4.0", clock, updater};
};

struct RecheckCase {
  const char* name;
  // Signed, because some cases move the clock back.
  int64_t second_check_after_ms;
  bool force;
  // Counts both checks: 1 means the second was answered from memory, 2 that it asked again.
  int expected_calls;
  friend void PrintTo(const RecheckCase& c, std::ostream* os) { *os << c.name; }
};

class RecheckTest : public ::testing::TestWithParam<RecheckCase> {};

// The second check either answers from memory (the kept release, no call)
// or asks the Updater again.
TEST_P(RecheckTest, AsksAgainOnlyWhenForcedOrADayHasPassed) {
  const RecheckCase& c = GetParam();
  PathFixture f;
  // Only one outcome is scripted, though some rows make two calls; those rows rely on the scripted
  // Updater giving the same release again.
  f.updater->script_check(release("0.5.0"));
  ASSERT_THAT(f.path.check(false), IsOk());
  // The sum is done in signed numbers so that a negative offset works: -5'000 gives
  // 1'749'999'995'000.
  f.clock->set(static_cast<uint64_t>(static_cast<int64_t>(kT) + c.second_check_after_ms));
  Result<UpdateStatus> second = f.path.check(c.force);
  ASSERT_THAT(second, IsOk());
  // The status is the same whether it was kept or fetched, so only this count tells the two apart.
  EXPECT_EQ(f.updater->check_calls.load(), c.expected_calls);
  EXPECT_EQ(second->state, UpdateState::kAvailable);
  EXPECT_EQ(second->available, release("0.5.0"));
}

// At 86'399'999 ms the elapsed time equals kRecheckAfterMs and is not above it, so the outcome is
// kept; one millisecond more asks again. Both rows with the clock moved back count as no time
// passed, even the one that moves it by more than a day.
INSTANTIATE_TEST_SUITE_P(
    Timeline, RecheckTest,
    ::testing::Values(RecheckCase{"AtOnce", 0, false, 1}, RecheckCase{"OneMillisecondLater", 1, false, 1},
                      RecheckCase{"JustUnderADay", 86'399'999, false, 1},
                      RecheckCase{"ADayLater", 86'400'000, false, 2}, RecheckCase{"ClockMovedBack", -5'000, false, 1},
                      RecheckCase{"ClockMovedFarBack", -90'000'000, false, 1}, RecheckCase{"Forced", 1, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed check is kept like any outcome: it is replayed, with no request,
// until a forced check (or the next day) asks again.
TEST(UpdatePathTest, AKeptFaultIsReplayedWithoutARequestUntilForced) {
  PathFixture f;
  f.updater->script_check(UpdateFault::kOffline);
  // Queued for the forced check. Had the unforced check in between asked the Updater, it would
  // have taken this release and answered without a fault.
  f.updater->script_check(release("0.5.0"));
  EXPECT_THAT(f.path.check(false), HasMessage("Tarnwick could not reach the update host."));
  f.clock->set(kT + 1);
  Result<UpdateStatus> replayed = f.path.check(false);
  EXPECT_THAT(replayed, HasMessage("Tarnwick could not reach the update host."));
  EXPECT_THAT(replayed, HasContext("reason", "offline"));
  EXPECT_EQ(f.updater->check_calls.load(), 1);
  Result<UpdateStatus> forced = f.path.check(true);
  ASSERT_THAT(forced, IsOk());
  EXPECT_EQ(forced->available, release("0.5.0"));
  EXPECT_EQ(f.updater->check_calls.load(), 2);
}

struct FlagCase {
  const char* name;
  // A plain Release rather than a CheckOutcome, because the test must have something to download
  // before the second check.
  Release first;
  CheckOutcome second;
  bool downloaded_after;
  std::optional<Release> pending_after;
  friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadedFlagTest : public ::testing::TestWithParam<FlagCase> {};

// After a successful download, a later check keeps the flag only when it
// finds the very same release; a failed check touches nothing.
TEST_P(DownloadedFlagTest, ALaterCheckClearsTheFlagUnlessItFindsTheSameRelease) {
  const FlagCase& c = GetParam();
  PathFixture f;
  f.updater->script_check(c.first);
  f.updater->script_check(c.second);
  ASSERT_THAT(f.path.check(true), IsOk());
  ASSERT_THAT(f.path.download([](uint64_t, std::optional<uint64_t>) {}), IsOk());
  // Without this, the rows that expect a clear flag would also pass if the flag had never been
  // set.
  ASSERT_TRUE(f.path.status().downloaded);

  // Forced because the clock has not moved: an unforced check would replay the first outcome and
  // never reach the second.
  Result<UpdateStatus> second = f.path.check(true);
  EXPECT_EQ(second.ok(), !std::holds_alternative<UpdateFault>(c.second));
  const UpdateStatus status = f.path.status();
  EXPECT_EQ(status.downloaded, c.downloaded_after);
  EXPECT_EQ(status.available, c.pending_after);
  // The state follows the pending release alone, so it stays kAvailable after a check that failed.
  EXPECT_EQ(status.state, c.pending_after ? UpdateState::kAvailable : UpdateState::kUpToDate);
  // A failed check carries no status to compare. Otherwise its answer must match a fresh status,
  // flag included.
  if (second.ok()) {
    EXPECT_EQ(*second, status);
  }
}

// These two differ only in the date, for the rows where a date appears or goes away.
const Release kDated = release("0.5.0", "2026-03-01", "Fixes");
const Release kUndated = release("0.5.0", std::nullopt, "Fixes");

// NotesChanged keeps both version and date and still expects a clear flag, so comparing versions
// alone would not pass. The Fault row keeps the flag because check returns the error before it
// touches the pending release.
INSTANTIATE_TEST_SUITE_P(
    Transitions, DownloadedFlagTest,
    ::testing::Values(FlagCase{"SameRelease", kDated, kDated, true, kDated},
                      FlagCase{"VersionChanged", kDated, release("0.5.1"), false, release("0.5.1")},
                      FlagCase{"DateChanged", kDated, release("0.5.0", "2026-03-02"), false,
                               release("0.5.0", "2026-03-02")},
                      FlagCase{"NotesChanged", kDated, release("0.5.0", "2026-03-01", "More fixes"), false,
                               release("0.5.0", "2026-03-01", "More fixes")},
                      FlagCase{"DateGained", kUndated, kDated, false, kDated},
                      FlagCase{"DateLost", kDated, kUndated, false, kUndated},
                      FlagCase{"NotesLost", kDated, release("0.5.0", "2026-03-01", std::nullopt), false,
                               release("0.5.0", "2026-03-01", std::nullopt)},
                      FlagCase{"NoRelease", kDated, std::optional<Release>(), false, std::nullopt},
                      FlagCase{"Fault", kDated, UpdateFault::kBlocked, true, kDated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdatePathTest, WithoutAnUpdaterEveryCallAnswersAndNothingIsAsked) {
  UpdatePath path("0.4.0", std::make_shared<FakeClock>(kT), nullptr);
  // The `checked` member is left out and takes its default, which has to be false for the
  // comparisons below to hold.
  const UpdateStatus expected{UpdateState::kUnavailable, "0.4.0", std::nullopt, false};
  EXPECT_EQ(path.status(), expected);
  Result<UpdateStatus> checked = path.check(true);
  ASSERT_THAT(checked, IsOk());
  EXPECT_EQ(*checked, expected);

  // Unlike check, which answers with a status, a download without an Updater is an error, and one
  // that trying again cannot mend.
  Result<UpdateStatus> downloaded = path.download([](uint64_t, std::optional<uint64_t>) {});
  EXPECT_THAT(downloaded, HasCode(ErrorCode::kInternal));
  EXPECT_THAT(downloaded, HasMessage("This build has no updater to check with."));
  EXPECT_THAT(downloaded, HasContext("reason", "unavailable"));
  ASSERT_FALSE(downloaded.ok());
  EXPECT_FALSE(downloaded.error().recoverable());
}

// A failed download keeps the pending release and leaves the flag clear,
// also when an earlier download had set it; the next download starts anew.
TEST(UpdatePathTest, AFailedDownloadLeavesTheFlagClearAndTheReleasePending) {
  PathFixture f;
  f.updater->script_check(kDated);
  ASSERT_THAT(f.path.check(false), IsOk());
  ASSERT_THAT(f.path.download([](uint64_t, std::optional<uint64_t>) {}), IsOk());
  ASSERT_TRUE(f.path.status().downloaded);

  // Scripted only now, so the first download succeeded and set the flag that this failure has to
  // leave clear.
  f.updater->script_download({}, UpdateFault::kBadSignature);
  Result<UpdateStatus> failed = f.path.download([](uint64_t, std::optional<uint64_t>) {});
  EXPECT_THAT(failed, HasMessage("The download could not be verified and was discarded."));
  EXPECT_FALSE(f.path.status().downloaded);
  EXPECT_EQ(f.path.status().available, kDated);

  f.updater->script_download({}, std::monostate{});
  Result<UpdateStatus> again = f.path.download([](uint64_t, std::optional<uint64_t>) {});
  ASSERT_THAT(again, IsOk());
  // The last true is `checked`: it comes from the check at the top, and a failed download does not
  // disturb it.
  EXPECT_EQ(*again, (UpdateStatus{UpdateState::kAvailable, "0.4.0", kDated, true, true}));
  // The first success, the bad signature and the repeat make three; a download never skips the
  // Updater because of an earlier one.
  EXPECT_EQ(f.updater->download_calls.load(), 3);
}

// The application started again over the same data folder: only an answer
// that nothing newer exists, of this version and less than a day old, is
// taken back. Anything else leaves the new start knowing nothing (checked
// false), so a check not forced asks again instead of reading an empty
// pending release as up to date.
TEST(UpdatePathTest, AStartAfterAnotherTakesBackOnlyAFreshAnswerThatNothingIsNewer) {
  struct Check {
    // std::nullopt here becomes an answer with an empty release, that is, nothing newer, and not a
    // missing outcome.
    CheckOutcome outcome;
    // A second check in the same run has to be forced, since the clock stands still and the first
    // outcome would be replayed.
    bool force;
  };
  struct Case {
    const char* name;
    std::vector<Check> first_run;
    // Follows the last check of the run: a fault after a good answer turns it false, and a good
    // answer after a fault turns it true.
    bool checked_after_first;
    int64_t restart_after_ms;
    const char* version_then;
    const char* record;  // written over the record before the start, when set
    // Also decides whether the unforced check after the start makes a call: none when true, one
    // when false.
    bool checked_at_start;
  };
  // The age limit matches the one inside a run: 86'399'999 ms is taken back and 86'400'000 is not.
  // The clock differs: within a run a clock gone back keeps the outcome, but at a start a record
  // 5'000 ms ahead of the clock is dropped. A found release is not taken back however fresh it is.
  const Case cases[] = {
      {"nothing newer, an hour later", {{std::nullopt, false}}, true, 3'600'000, "0.4.0", nullptr, true},
      {"nothing newer, just under a day", {{std::nullopt, false}}, true, 86'399'999, "0.4.0", nullptr, true},
      {"nothing newer, a day later", {{std::nullopt, false}}, true, 86'400'000, "0.4.0", nullptr, false},
      {"nothing newer, the clock now behind it", {{std::nullopt, false}}, true, -5'000, "0.4.0", nullptr, false},
      {"nothing newer, as another version", {{std::nullopt, false}}, true, 60'000, "0.5.0", nullptr, false},
      {"a release found", {{release("0.5.0"), false}}, true, 60'000, "0.4.0", nullptr, false},
      {"nothing newer, then a failed check",
       {{std::nullopt, false}, {UpdateFault::kOffline, true}},
       false,
       60'000,
       "0.4.0",
       nullptr,
       false},
      {"a failed check, then nothing newer",
       {{UpdateFault::kBlocked, false}, {std::nullopt, true}},
       true,
       60'000,
       "0.4.0",
       nullptr,
       true},
      {"a record that does not read", {{std::nullopt, false}}, true, 60'000, "0.4.0", "{\"version\": 4}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no case starts from the record of the one before.
    testing::TempDir data;
    const std::filesystem::path record = data / "update-check.json";
    {
      // This block is the first run. Its path, clock and Updater are gone before the second start,
      // so only the record file can carry an answer over.
      auto clock = std::make_shared<FakeClock>(kT);
      auto updater = std::make_shared<ScriptedUpdater>();
      UpdatePath first("0.4.0", clock, updater, record);
      EXPECT_FALSE(first.status().checked);
      for (const Check& check : c.first_run) {
        updater->answer_checks(check.outcome);
        (void)first.check(check.force);
      }
      EXPECT_EQ(first.status().checked, c.checked_after_first);
    }
    // Written after the first run, whose own check saves a record to the same path.
    if (c.record != nullptr) testing::write_file(record, c.record);

    auto clock = std::make_shared<FakeClock>(static_cast<uint64_t>(static_cast<int64_t>(kT) + c.restart_after_ms));
    auto updater = std::make_shared<ScriptedUpdater>();
    // No first run finds this version, so the state after the next check shows where its answer
    // came from: kAvailable from the Updater, kUpToDate from the record.
    updater->answer_checks(release("0.6.0"));
    UpdatePath second(c.version_then, clock, updater, record);
    const UpdateStatus at_start = second.status();
    // Nothing is pending at a start, whether or not the record was taken back, so the state is the
    // same in every row and only `checked` differs.
    EXPECT_EQ(at_start.state, UpdateState::kUpToDate);
    EXPECT_EQ(at_start.checked, c.checked_at_start);
    Result<UpdateStatus> checked = second.check(false);
    ASSERT_THAT(checked, IsOk());
    EXPECT_EQ(updater->check_calls.load(), c.checked_at_start ? 0 : 1);
    EXPECT_EQ(checked->state, c.checked_at_start ? UpdateState::kUpToDate : UpdateState::kAvailable);
    EXPECT_TRUE(checked->checked);
  }
}

// Without an Updater there is nothing to check with, and nothing checked.
TEST(UpdatePathTest, ABuildWithoutAnUpdaterNeverReadsAsChecked) {
  testing::TempDir data;
  // This record would be taken back by a path with an Updater, being of the same version and one
  // millisecond old, so the missing Updater alone explains the false below.
  testing::write_file(data / "update-check.json", render_check_record({"0.4.0", kT, CheckRecord::Outcome::kUpToDate}));
  UpdatePath path("0.4.0", std::make_shared<FakeClock>(kT + 1), nullptr, data / "update-check.json");
  EXPECT_FALSE(path.status().checked);
  Result<UpdateStatus> checked = path.check(true);
  ASSERT_THAT(checked, IsOk());
  EXPECT_FALSE(checked->checked);
}

// The refusal as the front end receives it is a golden file of its own.
TEST(UpdatePathTest, RestartGuardPassesOnlyWithNoWriteInFlight) {
  EXPECT_THAT(restart_guard(0), IsOk());
  // The count appears in the error's context, so changing this 2 means changing the golden file as
  // well.
  Status refused = restart_guard(2);
  ASSERT_FALSE(refused.ok());
  const std::optional<support::Json> expected =
      support::parse_json(testing::read_file(testing::source_path("tests/contract/update_restart_refused.json")));
  // Guards the dereference below in case the golden file does not parse. The comparison is between
  // parsed values, so the file's spacing does not matter.
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(refused.error().to_sorted_json(), *expected);
}

}  // namespace
}  // namespace tarnwick::update
