// The settling rounds on a fake clock: each case is the sequence of looks a
// file gives (a length, or none when the look fails), and what comes of it.
#include "engine/settle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::engine {
namespace {

constexpr int kFail = -1;

struct SettleCase {
  std::string name;
  std::vector<int> looks;  // lengths; kFail for a failed look
  Settled expected;
  int pauses;
};

void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }

class Settling : public ::testing::TestWithParam<SettleCase> {};

TEST_P(Settling, ReadsOnceTheFileHoldsStill) {
  const SettleCase& c = GetParam();
  size_t next = 0;
  int pauses = 0;
  std::chrono::milliseconds paused{0};
  const LookAtPath look = [&](const std::filesystem::path&) -> std::optional<FileLook> {
    EXPECT_LT(next, c.looks.size()) << "looked more often than expected";
    const int length = next < c.looks.size() ? c.looks[next++] : 0;
    if (length == kFail) return std::nullopt;
    return FileLook{static_cast<uint64_t>(length), 7};
  };
  const Pause pause = [&](std::chrono::milliseconds length) {
    ++pauses;
    paused += length;
  };
  EXPECT_THAT(wait_until_settled({"ticket.md"}, look, pause), ::testing::ElementsAre(c.expected));
  EXPECT_EQ(pauses, c.pauses);
  EXPECT_EQ(paused, kSettlePause * c.pauses);
  EXPECT_EQ(next, c.looks.size());
}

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

// The files of a burst settle together: each case is the looks every file
// gives, what comes of each, and how many pauses the whole burst takes (the
// rounds of its slowest file, not the sum over its files). Every look is
// checked against the pause it belongs to: a round's first looks come before
// its one pause and its second looks after it.
struct BatchFile {
  std::string path;
  std::vector<int> looks;  // lengths; kFail for a failed look
  Settled expected;
};

struct BatchCase {
  std::string name;
  std::vector<BatchFile> files;
  int pauses;
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchSettling : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchSettling, SharesEachPauseAmongThePendingFiles) {
  const BatchCase& c = GetParam();
  std::vector<std::filesystem::path> paths;
  std::map<std::filesystem::path, size_t> file_of;
  for (const BatchFile& file : c.files) {
    file_of[file.path] = paths.size();
    paths.emplace_back(file.path);
  }
  std::vector<size_t> next(c.files.size(), 0);
  int pauses = 0;
  const LookAtPath look = [&](const std::filesystem::path& path) -> std::optional<FileLook> {
    const auto found = file_of.find(path);
    EXPECT_NE(found, file_of.end()) << path;
    if (found == file_of.end()) return std::nullopt;
    const BatchFile& file = c.files[found->second];
    size_t& at = next[found->second];
    EXPECT_LT(at, file.looks.size()) << file.path << " looked at more often than expected";
    if (at >= file.looks.size()) return std::nullopt;
    // Look 2r is the first of round r, before its pause; look 2r+1 after it.
    EXPECT_EQ(pauses, static_cast<int>((at + 1) / 2)) << file.path << " look " << at;
    const int length = file.looks[at++];
    if (length == kFail) return std::nullopt;
    return FileLook{static_cast<uint64_t>(length), 7};
  };
  const Pause pause = [&](std::chrono::milliseconds length) {
    EXPECT_EQ(length, kSettlePause);
    ++pauses;
  };

  const std::vector<Settled> outcome = wait_until_settled(paths, look, pause);

  ASSERT_EQ(outcome.size(), c.files.size());
  for (size_t i = 0; i < c.files.size(); ++i) {
    EXPECT_EQ(outcome[i], c.files[i].expected) << c.files[i].path;
    EXPECT_EQ(next[i], c.files[i].looks.size()) << c.files[i].path;
  }
  EXPECT_EQ(pauses, c.pauses);
}

const std::vector<int> kNeverStill = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

INSTANTIATE_TEST_SUITE_P(
    Burst, BatchSettling,
    ::testing::Values(
        BatchCase{"NoFilesNoPause", {}, 0},
        BatchCase{"AllStillAtOnceTakeOnePause",
                  {{"a", {5, 5}, Settled::kRead}, {"b", {7, 7}, Settled::kRead}, {"c", {9, 9}, Settled::kRead}},
                  1},
        BatchCase{"StillAtDifferentRounds",
                  {{"a", {5, 5}, Settled::kRead},
                   {"b", {1, 2, 3, 3}, Settled::kRead},
                   {"c", {1, 2, 3, 4, 5, 6, 7, 7}, Settled::kRead}},
                  4},
        BatchCase{
            "OneNeverStillIsReadAfterSixRoundsAndHoldsNoOtherBack",
            {{"a", {5, 5}, Settled::kRead}, {"b", kNeverStill, Settled::kRead}, {"c", {1, 2, 3, 3}, Settled::kRead}},
            6},
        BatchCase{"OneGoneMidSettleIsSkippedAndLookedAtNoMore",
                  {{"a", {1, 2, 3, kFail}, Settled::kSkip},
                   {"b", {1, 2, 3, 4, 5, 5}, Settled::kRead},
                   {"c", {kFail, 4, 4, 4}, Settled::kRead}},
                  3},
        BatchCase{"NeverStillGoneInTheLastRoundAmongOthers",
                  {{"a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kFail}, Settled::kSkip},
                   {"b", kNeverStill, Settled::kRead},
                   {"c", {3, 3}, Settled::kRead}},
                  6}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

TEST(LookAt, SeesLengthAndModificationTime) {
  tarnwick::testing::TempDir dir;
  const std::filesystem::path file = dir / "ticket.md";
  EXPECT_FALSE(look_at(file).has_value());
  tarnwick::testing::write_file(file, "abc");
  std::optional<FileLook> first = look_at(file);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->length, 3u);
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::seconds(10));
  std::optional<FileLook> second = look_at(file);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  // A link is looked at itself (its length is that of the path it holds),
  // not followed to a FIFO or a device that could hold up the read.
  std::filesystem::create_symlink("/dev/zero", dir / "link");
  std::optional<FileLook> link = look_at(dir / "link");
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->length, std::string("/dev/zero").size());
}

}  // namespace
}  // namespace tarnwick::engine
