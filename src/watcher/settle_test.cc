// The settling rounds on a fake clock: each case is the sequence of looks a
// file gives (a length, or none when the look fails), and what comes of it.
#include "watcher/settle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::watcher {
namespace {

constexpr int kFail = -1;

// Each round takes two looks and pauses once between them, so `pauses` is half the length of
// `looks`: {1, 2, 3, kFail} is two rounds and two pauses.
struct SettleCase {
  std::string name;
  std::vector<int> looks;  // lengths; kFail for a failed look
  Settled expected;
  int pauses;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }

class Settling : public ::testing::TestWithParam<SettleCase> {};

TEST_P(Settling, ReadsOnceTheFileHoldsStill) {
  const SettleCase& c = GetParam();
  size_t next = 0;
  int pauses = 0;
  std::chrono::milliseconds paused{0};
  const LookAtFile look = [&]() -> std::optional<FileLook> {
    // Past the end of the list the look answers 0: two such looks agree, so a run that goes on too
    // long ends with a failure instead of reading outside the vector.
    EXPECT_LT(next, c.looks.size()) << "looked more often than expected";
    const int length = next < c.looks.size() ? c.looks[next++] : 0;
    if (length == kFail) return std::nullopt;
    // The modification time stays the same, so the length alone decides whether two looks agree.
    return FileLook{static_cast<uint64_t>(length), 7};
  };
  const Pause pause = [&](std::chrono::milliseconds length) {
    ++pauses;
    paused += length;
  };
  EXPECT_EQ(wait_until_settled(look, pause), c.expected);
  EXPECT_EQ(pauses, c.pauses);
  EXPECT_EQ(paused, kSettlePause * c.pauses);
  // Stopping before the listed looks are used up fails here; the check inside `look` catches the
  // opposite.
  EXPECT_EQ(next, c.looks.size());
}

// Looks are compared only within a round: in {kFail, 5, 5, 5} the first round has nothing to
// compare its 5 with, and the second settles on 5 and 5.
INSTANTIATE_TEST_SUITE_P(
    Rounds, Settling,
    ::testing::Values(
        SettleCase{"StillAtOnce", {5, 5}, Settled::kRead, 1},
        SettleCase{"StillInTheThirdRound", {1, 2, 3, 4, 5, 5}, Settled::kRead, 3},
        SettleCase{"GoneAtTheSecondLook", {5, kFail}, Settled::kSkip, 1},
        SettleCase{"GoneInALaterRound", {1, 2, 3, kFail}, Settled::kSkip, 2},
        SettleCase{"FirstLookFailsThenStill", {kFail, 5, 5, 5}, Settled::kRead, 2},
        SettleCase{"NeverStillIsReadAfterSixRounds", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Settled::kRead, 6},
        SettleCase{"FirstLooksAlwaysFailIsReadAfterSixRounds",
                   {kFail, 1, kFail, 1, kFail, 1, kFail, 1, kFail, 1, kFail, 1},
                   Settled::kRead,
                   6},
        SettleCase{"GoneInTheLastRoundIsSkipped", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kFail}, Settled::kSkip, 6}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

TEST(LookAt, SeesLengthAndModificationTime) {
  tarnwick::testing::TempDir dir;
  const std::filesystem::path file = dir / "ticket.md";
  EXPECT_FALSE(look_at(file).has_value());
  tarnwick::testing::write_file(file, "abc");
  std::optional<FileLook> first = look_at(file);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->length, 3u);
  // The length stays 3, so the two looks can differ only through the modification time, here moved
  // back by ten seconds.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::seconds(10));
  std::optional<FileLook> second = look_at(file);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace tarnwick::watcher
