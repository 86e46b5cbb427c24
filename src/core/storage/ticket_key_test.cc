/*
 * Checks the key grammar, the number read from a folder name, the listing order, and the claiming
 * of a fresh key inside a real temporary folder. The claim tests share a fixture that writes the
 * project file but no tickets folder. Where a race or a failing call is needed, a
 * FaultInjectingFileSystem is passed in: it fails the nth call of one kind, runs a hook just
 * before a call, or counts calls. Many claim tests then list the tickets folder, because a
 * leftover bare claim such as TW-1 would go on holding a number that no ticket has.
 */
#include "core/storage/ticket_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/storage_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ValidTicketKey, FollowsTheGrammar) {
  for (const char* key : {"TW-1", "TW-12k", "A-9", "A1B-100z", "TW2-3"}) EXPECT_TRUE(valid_ticket_key(key)) << key;
  // The leading space, trailing space and trailing newline show that the whole text must match,
  // not a part of it. TW-012 and TW-+1 are refused as keys here, although next_sequence_of reads a
  // number from folders spelled that way.
  for (const char* key : {"TW-012", "TW-0", "TW-12K", "TW-k", "tw-1", "TW12", "TW-", "-1", "1W-1", "TW-1-2", "TW-+1",
                          "TW-1kk", "TW-1 ", " TW-1", "TW-1\n", "TW--1"}) {
    EXPECT_FALSE(valid_ticket_key(key)) << key;
  }
}

TEST(KeyError, IsAPermissionRefusalNamingTheKey) {
  const AppError error = key_error("tw-1");
  EXPECT_THAT(error, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(error, HasMessage("Ticket key is outside the allowed key grammar"));
  EXPECT_THAT(error, HasContext("ticketKey", "tw-1"));
  EXPECT_FALSE(error.recoverable());
}

// Reading is looser than the grammar on purpose of numbering: TW-012, TW-12K and TW-+7 are not
// valid keys, yet folders so named hold their numbers. The largest 64-bit value,
// 18446744073709551615, is still read, and one more gives none instead of wrapping to 0. TWX-3
// shows that the dash must follow the project key directly.
TEST(NextSequenceOf, ReadsTheNumberOfAFolderOfThisProject) {
  const struct {
    const char* name;
    std::optional<uint64_t> number;
  } cases[] = {
      {"TW-12k", 12},
      {"TW-12", 12},
      {"TW-012", 12},
      {"TW-12K", 12},
      {"TW-+7", 7},
      {"TW-18446744073709551615", UINT64_MAX},
      {"TW-18446744073709551616", std::nullopt},
      {"TW-99999999999999999999a", std::nullopt},
      {"TWX-3", std::nullopt},
      {"UX-4", std::nullopt},
      {"TW-", std::nullopt},
      {"TW-k", std::nullopt},
      {"TW-+", std::nullopt},
      {"TW-1-2", std::nullopt},
      {"TW", std::nullopt},
      {"notes", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(next_sequence_of(c.name, "TW"), c.number) << c.name;
}

TEST(CompareKeys, OrdersRankedKeysByPrefixNumberAndLetterThenTheRestByText) {
  // TW-2 comes before TW-10 because numbers compare as numbers. TW-10 has no letter and precedes
  // TW-10A, and A precedes a by byte. TW-+12 and TW-012 both rank as 12 without a letter, so the
  // whole text decides, + before 0. In a-b-3 the last dash splits off the number, so it ranks with
  // prefix a-b, after UX. From the single dash onward the texts have no number and sort by bytes
  // alone.
  const std::vector<std::string> ordered = {"TW-2", "TW-10", "TW-10A", "TW-10a", "TW-10b", "TW-11", "TW-+12", "TW-012",
                                            "UX-1", "a-b-3", "-",      "ABC",    "TW-",    "TW-k",  "x-y"};
  std::vector<std::string> shuffled = ordered;
  // The fixed seed gives the same shuffle on every run, so a failure can be repeated.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::stable_sort(shuffled.begin(), shuffled.end(),
                   [](const std::string& a, const std::string& b) { return compare_keys(a, b) < 0; });
  EXPECT_EQ(shuffled, ordered);
  for (const auto& a : ordered) {
    for (const auto& b : ordered) {
      // Equality must mean equal text: TW-+12 and TW-012 share prefix and number but may not
      // compare equal, or a sorted set would drop one of them.
      EXPECT_EQ(compare_keys(a, b) == 0, a == b) << a << " " << b;
      EXPECT_EQ(compare_keys(a, b) < 0, compare_keys(b, a) > 0) << a << " " << b;
    }
  }
}

TEST(RandomKeySuffix, DrawsEveryLetterOfTheAlphabetAndNoOther) {
  std::set<char> seen;
  // With 24 letters each is expected about 125 times in 3000 draws. The chance that a uniform draw
  // misses one of them is far below one in 10^50, so a failure here means a letter cannot be
  // drawn.
  for (int i = 0; i < 3000; ++i) {
    const char letter = random_key_suffix();
    ASSERT_NE(kKeySuffixAlphabet.find(letter), std::string_view::npos) << letter;
    seen.insert(letter);
  }
  EXPECT_EQ(seen.size(), 24u);
}

class TicketFolderTest : public ::testing::Test {
 protected:
  // A project folder with its project file; the tickets folder is left to
  // the first claim.
  void SetUp() override { write_file(dir_ / ".tarnwick" / "tarnwick.yaml", "format: tarnwick.project/v1\n"); }
  std::filesystem::path tickets() const { return dir_ / ".tarnwick" / "tickets"; }
  // Also creates the tickets folder when it is missing, so a test that calls this starts its claim
  // with that folder in place.
  void make_folder(const std::string& name) { std::filesystem::create_directories(tickets() / name); }

  TempDir dir_;
};

TEST_F(TicketFolderTest, ScanKeepsOnlyUtf8FoldersAndSkipsLinks) {
  make_folder("TW-1a");
  make_folder("TW-3");
  // The byte 0xff never occurs in UTF-8, so this name must be left out of the listing without
  // making the whole scan fail.
  make_folder("TW-\xff");
  write_file(tickets() / "TW-9", "a file");
  std::filesystem::create_directory_symlink(tickets() / "TW-1a", tickets() / "TW-20");
  const auto names = scan_ticket_directory_names(dir_.path());
  ASSERT_THAT(names, IsOk());
  EXPECT_THAT(*names, ElementsAre("TW-1a", "TW-3"));
}

TEST_F(TicketFolderTest, ScanOfAMissingTicketsFolderIsAnIoError) {
  const auto names = scan_ticket_directory_names(dir_.path());
  EXPECT_THAT(names, HasCode(ErrorCode::kIo));
  EXPECT_THAT(names, HasMessage("Listing ticket directories failed for tickets. It is no longer where Tarnwick "
                                "expected to find it."));
  EXPECT_THAT(names, HasContext("path", tickets().string()));
}

TEST_F(TicketFolderTest, FirstClaimCreatesTheTicketsFolderAndTakesNumberOne) {
  const auto claimed = claim_ticket_directory(dir_.path(), "TW");
  ASSERT_THAT(claimed, IsOk());
  // Five characters are TW-1 plus one letter; a bare TW-1 would mean the final rename was skipped.
  ASSERT_EQ(claimed->key.size(), 5u);
  EXPECT_EQ(claimed->key.substr(0, 4), "TW-1");
  EXPECT_TRUE(valid_ticket_key(claimed->key));
  EXPECT_EQ(claimed->folder, tickets() / claimed->key);
  EXPECT_TRUE(std::filesystem::is_empty(claimed->folder));
  EXPECT_THAT(entries_of(tickets()), ElementsAre(claimed->key));
}

// Only the tickets folder itself is ever made, inside the project's own
// folder: a project moved away (or never there) is not made again under the
// path a writer still names it by.
TEST_F(TicketFolderTest, TheTicketsFolderIsMadeOnlyInsideTheProjectFolder) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path& root)> arrange;
  } cases[] = {
      {"the project folder moved away",
       [](const std::filesystem::path& root) { std::filesystem::rename(root, root.string() + "-moved"); }},
      {"no .tarnwick folder",
       [](const std::filesystem::path& root) { std::filesystem::remove_all(root / ".tarnwick"); }},
      {".tarnwick without the project file",
       [](const std::filesystem::path& root) { std::filesystem::remove(root / ".tarnwick" / "tarnwick.yaml"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own outer folder, because the first one renames the project inside it and
    // the snapshot must cover both the old and the new place.
    TempDir dir;
    const std::filesystem::path root = dir / "project";
    write_file(root / ".tarnwick" / "tarnwick.yaml", "format: tarnwick.project/v1\n");
    c.arrange(root);
    const auto everything = [&] {
      std::set<std::string> paths;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        paths.insert(entry.path().string());
      }
      return paths;
    };
    const std::set<std::string> before = everything();

    const auto claimed = claim_ticket_directory(root, "TW");
    EXPECT_THAT(claimed, HasCode(ErrorCode::kInvalidProject));
    EXPECT_THAT(claimed, HasMessage("Project is missing .tarnwick/tickets"));
    EXPECT_THAT(claimed, HasContext("path", (root / ".tarnwick" / "tickets").string()));
    // Comparing every path below the outer folder catches a half-made project too, such as an
    // empty .tarnwick created again under the old root.
    EXPECT_EQ(everything(), before);
  }
}

TEST_F(TicketFolderTest, NextNumberIsOneAboveTheHighestOfThisProject) {
  // Only TW-1a, TW-3, TW-5 and TW-7c count, so the highest is 7 and the next is 8. UX-40 belongs
  // to another project key, the twenty nines do not fit in 64 bits, and TW-50 with the stray byte
  // is not UTF-8. The largest 64-bit number does fit, but nothing can follow it, so it must not
  // block the project.
  for (const char* name :
       {"TW-1a", "TW-7c", "TW-3", "TW-5", "UX-40", "TW-18446744073709551615", "TW-99999999999999999999", "TW-50\xff"}) {
    make_folder(name);
  }
  write_file(tickets() / "TW-60", "not a folder");
  const auto claimed = claim_ticket_directory(dir_.path(), "TW");
  ASSERT_THAT(claimed, IsOk());
  EXPECT_EQ(claimed->key.substr(0, 4), "TW-8");
  EXPECT_EQ(claimed->key.size(), 5u);
}

// The next number is guessed from the count of folders and claimed before
// any listing when a folder of the number below the guess is there; the one
// listing after the claim confirms it or gives the number, every spelling
// counting, and a wrong guess leaves nothing behind. A guess without that
// folder could be above the right number, and is not claimed: the names are
// listed first.
TEST_F(TicketFolderTest, AGuessedNumberIsConfirmedByTheOneListingAfterItsClaim) {
  // Three folders numbered 1 to 3 give the guess 4, and TW-3 exists, so one claim and one listing
  // suffice. With 1, 3 and 7 the guess is 4 again and TW-3 exists, but the listing shows 7: TW-4
  // is given back and TW-8 claimed, two of each. With TW-1a and TW-04 the guess is 3 and number 2
  // is absent, so the names are listed first, giving 5, and once more after the claim.
  const struct {
    const char* name;
    std::vector<std::string> folders;
    const char* next;
    int listings;
    int claims;
  } cases[] = {
      {"numbered one after another", {"TW-1a", "TW-2k", "TW-3b"}, "TW-4", 1, 1},
      {"numbered one after another, the last bare", {"TW-1a", "TW-2"}, "TW-3", 1, 1},
      {"a gap: the guess is low", {"TW-1a", "TW-3", "TW-7c"}, "TW-8", 2, 2},
      {"another spelling above the guess", {"TW-1a", "TW-04"}, "TW-5", 2, 1},
      {"folders of no number: the guess would be high", {"TW-1a", "UX-1", "notes", "TW-x"}, "TW-2", 2, 1},
      {"folders of another key only", {"OLD-1", "OLD-2", "OLD-3"}, "TW-1", 2, 1},
      {"the guess is a bare folder already", {"TW-1a", "TW-3"}, "TW-4", 2, 1},
      {"an empty folder", {}, "TW-1", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders left from the previous case would change both the count and the highest number. In
    // the last case nothing makes the tickets folder again, so the claim has to.
    std::filesystem::remove_all(tickets());
    for (const std::string& folder : c.folders) make_folder(folder);
    FaultInjectingFileSystem fs;
    const auto claimed = claim_ticket_directory(fs, dir_.path(), "TW");
    ASSERT_THAT(claimed, IsOk());
    EXPECT_EQ(claimed->key.substr(0, claimed->key.size() - 1), c.next);
    EXPECT_EQ(fs.calls(FileOp::kListDirectory), c.listings);
    // Making the tickets folder itself is not counted here: the last case has to make it and still
    // expects one call.
    EXPECT_EQ(fs.calls(FileOp::kMakeDirectory), c.claims);
    std::vector<std::string> expected = c.folders;
    expected.push_back(claimed->key);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries_of(tickets()), expected);
  }
}

TEST_F(TicketFolderTest, NumberTakenBeforeTheClaimMovesOn) {
  make_folder("TW-8a");
  FaultInjectingFileSystem fs;
  // Another writer makes TW-9 between our reading of the names and our claim.
  fs.before_make_directory([](const std::filesystem::path& path) {
    // The hook runs just before the claim's own creation of TW-9, which then finds the name taken
    // and goes on to 10.
    if (path.filename() == "TW-9") std::filesystem::create_directory(path);
  });
  const auto claimed = claim_ticket_directory(fs, dir_.path(), "TW");
  ASSERT_THAT(claimed, IsOk());
  EXPECT_EQ(claimed->key.substr(0, 5), "TW-10");
  // The bare TW-9 must survive, since it is the other writer's claim and not ours to remove. The
  // listing is in byte order, so TW-10 plus its letter comes before TW-8a.
  EXPECT_THAT(entries_of(tickets()), ElementsAre(claimed->key, "TW-8a", "TW-9"));
}

TEST_F(TicketFolderTest, NumberHeldInAnotherSpellingIsGivenUp) {
  FaultInjectingFileSystem fs;
  // Another writer already lettered number 1 while we were claiming it.
  fs.before_make_directory([](const std::filesystem::path& path) {
    // TW-1k does not collide with the name TW-1, so creating TW-1 succeeds; only the listing after
    // the claim shows that number 1 is held twice.
    if (path.filename() == "TW-1") std::filesystem::create_directory(path.parent_path() / "TW-1k");
  });
  const auto claimed = claim_ticket_directory(fs, dir_.path(), "TW");
  ASSERT_THAT(claimed, IsOk());
  EXPECT_EQ(claimed->key.substr(0, 4), "TW-2");
  EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-1k", claimed->key));
}

TEST_F(TicketFolderTest, AllLettersTakenMovesToTheNextNumber) {
  FaultInjectingFileSystem fs;
  // Both error codes must count as a taken name. Failing 24 renames uses up every letter for
  // number 1, so the 25th is the first try for number 2.
  for (int i = 1; i <= 24; ++i) fs.fail_nth(FileOp::kRenameNoReplace, i, i % 2 == 0 ? EEXIST : ENOTEMPTY);
  const auto claimed = claim_ticket_directory(fs, dir_.path(), "TW");
  ASSERT_THAT(claimed, IsOk());
  EXPECT_EQ(claimed->key.substr(0, 4), "TW-2");
  EXPECT_EQ(fs.calls(FileOp::kRenameNoReplace), 25);
  EXPECT_THAT(entries_of(tickets()), ElementsAre(claimed->key));
}

TEST_F(TicketFolderTest, FailuresOfTheClaimLeaveNoBareClaimBehind) {
  const struct {
    const char* name;
    FileOp op;
    int nth;
    int error;
    const char* message;
  } cases[] = {
      {"create", FileOp::kMakeDirectory, 1, EACCES,
       "Creating the ticket directory failed for TW-1. The file or the folder it is in is read-only."},
      // The second listing is the one after the claim.
      {"rescan", FileOp::kListDirectory, 2, EIO,
       "Listing ticket directories failed for tickets. Input/output error (os error 5)."},
      {"rename", FileOp::kRenameNoReplace, 1, EXDEV, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultInjectingFileSystem fs;
    fs.fail_nth(c.op, c.nth, c.error);
    const auto claimed = claim_ticket_directory(fs, dir_.path(), "TW");
    ASSERT_FALSE(claimed.ok());
    if (c.message != nullptr) {
      EXPECT_THAT(claimed, HasMessage(c.message));
    } else {
      EXPECT_THAT(claimed.error().message(),
                  ::testing::StartsWith("Naming the claimed ticket directory failed for TW-1"));
    }
    // The cases run in the same folder, so this must hold after each one: a bare TW-1 left by one
    // failure would shift the number the next case expects.
    EXPECT_THAT(entries_of(tickets()), IsEmpty());
  }
}

// The project moved to another folder while a claim was held (agents still
// running as a person moves it): the claim given back is removed from where
// the project is now, not looked for at its old path.
TEST_F(TicketFolderTest, AClaimGivenBackAfterTheProjectMovedLeavesNothingInTheMovedCopy) {
  const std::filesystem::path root = dir_ / "project";
  const std::filesystem::path moved = dir_ / "moved";
  write_file(root / ".tarnwick" / "tarnwick.yaml", "format: tarnwick.project/v1\n");
  FaultInjectingFileSystem fs;
  // The move happens after TW-1 was created and before it gets its letter, so the naming fails
  // while the claim is still held.
  fs.before_rename_no_replace(
      [&](const std::filesystem::path&, const std::filesystem::path&) { std::filesystem::rename(root, moved); });
  const auto claimed = claim_ticket_directory(fs, root, "TW");
  ASSERT_FALSE(claimed.ok());
  EXPECT_THAT(claimed.error().message(), ::testing::StartsWith("Naming the claimed ticket directory failed for TW-1"));
  EXPECT_THAT(entries_of(moved / ".tarnwick" / "tickets"), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(root));
}

// The check is made on the first key that would be claimed, which is why the error names tw-1 and
// not tw.
TEST_F(TicketFolderTest, ProjectKeyOutsideTheGrammarCreatesNoFolder) {
  const auto claimed = claim_ticket_directory(dir_.path(), "tw");
  EXPECT_THAT(claimed, HasMessage("Ticket key is outside the allowed key grammar"));
  EXPECT_THAT(claimed, HasContext("ticketKey", "tw-1"));
  EXPECT_THAT(entries_of(tickets()), IsEmpty());
}

TEST_F(TicketFolderTest, GivesUpAfterSixtyFourTakenNumbers) {
  FaultInjectingFileSystem fs;
  // Only the first 64 creations fail, so a 65th try would succeed; getting the error proves that
  // the claim stops at exactly 64.
  for (int i = 1; i <= 64; ++i) fs.fail_nth(FileOp::kMakeDirectory, i, EEXIST);
  const auto claimed = claim_ticket_directory(fs, dir_.path(), "TW");
  EXPECT_THAT(claimed, HasCode(ErrorCode::kIo));
  EXPECT_THAT(claimed, HasMessage("Could not claim a free ticket key"));
  EXPECT_EQ(fs.calls(FileOp::kMakeDirectory), 64);
}

TEST_F(TicketFolderTest, TicketsPathThatIsAFileCannotBeCreated) {
  write_file(tickets(), "not a folder");
  const auto claimed = claim_ticket_directory(dir_.path(), "TW");
  EXPECT_THAT(claimed, HasCode(ErrorCode::kIo));
  ASSERT_FALSE(claimed.ok());
  EXPECT_THAT(claimed.error().message(), ::testing::StartsWith("Creating the tickets folder failed for tickets."));
}

TEST_F(TicketFolderTest, WritersClaimingAtOnceNeverShareAKeyOrANumber) {
  constexpr int kWriters = 8;
  constexpr int kEach = 6;
  std::mutex mutex;
  std::vector<std::string> keys;
  std::vector<std::string> failures;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto claimed = claim_ticket_directory(dir_.path(), "TW");
        // The lock covers only the recording of the result, so the 48 claims themselves really run
        // against each other.
        std::lock_guard lock(mutex);
        if (claimed.ok()) {
          keys.push_back(claimed->key);
        } else {
          failures.push_back(claimed.error().message());
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_THAT(failures, IsEmpty());
  std::set<uint64_t> numbers;
  for (const auto& key : keys) numbers.insert(*next_sequence_of(key, "TW"));
  // Distinct numbers are a stronger demand than distinct keys: TW-5a and TW-5b would be different
  // keys sharing a number.
  EXPECT_EQ(numbers.size(), keys.size());
  EXPECT_EQ(entries_of(tickets()).size(), keys.size());
}

TEST_F(TicketFolderTest, DiscardRemovesOnlyAnEmptyFolder) {
  make_folder("TW-1a");
  make_folder("TW-2b");
  write_file(tickets() / "TW-2b" / "ticket.md", "kept");
  discard_claimed_ticket_directory(tickets() / "TW-1a" / "ticket.md");
  discard_claimed_ticket_directory(tickets() / "TW-2b" / "ticket.md");
  // An empty path has no parent folder and the parent of the root is the root itself; neither call
  // may throw or remove anything.
  discard_claimed_ticket_directory("");
  discard_claimed_ticket_directory("/");
  EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-2b"));
}

TEST(RenameNoReplace, RefusesAnEmptyFolderThatAPlainRenameWouldReplace) {
  TempDir dir;
  std::filesystem::create_directory(dir / "claim");
  std::filesystem::create_directory(dir / "taken");
  // A plain POSIX rename lets a folder replace an empty one, and a freshly claimed ticket folder
  // is empty. Without this refusal a writer could take over a key that another had just claimed.
  const std::error_code error = system_file_system().rename_no_replace(dir / "claim", dir / "taken");
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_THAT(entries_of(dir.path()), ElementsAre("claim", "taken"));
}

}  // namespace
}  // namespace tarnwick::core::storage
