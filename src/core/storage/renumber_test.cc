/*
 * Runs renumbering on a real project tree and checks both the answer and what is left on disk. The
 * fixture builds the tree in a temporary folder for each test, with the ticket TW-12k, files that
 * mention it and files the scan must leave out. Refusals are checked against the folder names and
 * file bytes from before the call. Failures partway come from a file system told to fail one call,
 * or from a hook that changes the file during the replacement. The new letter is random, so
 * expectations are built from the key returned.
 */
#include "core/storage/renumber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/storage_test_support.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "core/storage/write_seams.h"
#include "core/ticket/document.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using test_support::entries_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char kRenumberedAt[] = "2026-12-15T21:00:00.000Z";
// The id in collided.md; a call with it gets past the id check.
constexpr char kId[] = "7f3e2a10-4b5c-4d6e-8f90-a1b2c3d4e5f6";
constexpr char kOtherId[] = "0b8e6c2d-1f4a-4c3b-9d5e-6a7b8c9d0e1f";

ticket::Actor scout() { return ticket::Actor{ticket::ActorType::kAgent, "scout-7", "Scout"}; }

// collided.md is a sound ticket with the key TW-12k and the status in_progress. Tests make their
// variants by replacing lines in its text.
std::string fixture(const std::string& name) {
  return tarnwick::testing::read_file(tarnwick::testing::source_path("tests/testdata/references/" + name));
}

// The collided ticket TW-12k with an attachment, and a second ticket and a
// note that mention it.
class RenumberTest : public ::testing::Test {
 protected:
  RenumberTest() {
    write(".tarnwick/tarnwick.yaml", "key: TW\n");
    write(".tarnwick/tickets/TW-12k/ticket.md", fixture("collided.md"));
    write(".tarnwick/tickets/TW-12k/attachments/photo.png", "png bytes");
    write(".tarnwick/tickets/TW-3/ticket.md", "Blocked by TW-12k.\n");
    write("docs/notes.md", "Follow-up: TW-12k\n");
    // The key is there, yet the expected references leave this file out: the scan does not report
    // node_modules.
    write("node_modules/pkg/readme.md", "TW-12k");
    // TW-12kx begins with the old key but is a longer word, so it must not count as a mention.
    write("docs/unrelated.md", "TW-12kx\n");
  }

  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root_ / relative).parent_path());
    tarnwick::testing::write_file(root_ / relative, text);
  }
  std::string read(const std::string& relative) const { return tarnwick::testing::read_file(root_ / relative); }
  fs::path tickets() const { return root_ / ".tarnwick/tickets"; }

  Result<Renumbered> renumber(const std::string& key = "TW-12k", const std::string& id = kId) const {
    return renumber_ticket_as(root_, "TW", key, id, kRenumberedAt, scout());
  }

  // Must stay ahead of root_, whose initializer uses it; members are initialized in the order they
  // are declared.
  tarnwick::testing::TempDir dir_;
  fs::path root_ = dir_ / "project";
};

// For the number part TW-12, TW-12m passes, while TW-12 and TW-12mk fail on length. The length
// check also makes sure that key is not empty when back() is called.
bool has_letter_of_the_alphabet(const std::string& key, const std::string& number_part) {
  return key.size() == number_part.size() + 1 && key.starts_with(number_part) &&
         kKeySuffixAlphabet.find(key.back()) != std::string_view::npos;
}

TEST_F(RenumberTest, MovesTheTicketToAFreeLetterOnTheSameNumberAndListsWhatStillMentionsIt) {
  const std::string original = read(".tarnwick/tickets/TW-12k/ticket.md");

  Result<Renumbered> renumbered = renumber();

  ASSERT_THAT(renumbered, IsOk());
  const std::string to = renumbered->to;
  EXPECT_EQ(renumbered->from, "TW-12k");
  EXPECT_TRUE(has_letter_of_the_alphabet(to, "TW-12")) << to;
  EXPECT_NE(to, "TW-12k");
  EXPECT_EQ(renumbered->path, ".tarnwick/tickets/" + to + "/ticket.md");
  EXPECT_THAT(renumbered->references, ElementsAre(".tarnwick/tickets/TW-3/ticket.md", "docs/notes.md"));
  EXPECT_FALSE(renumbered->references_truncated);
  EXPECT_THAT(renumbered->references_unread, IsEmpty());

  EXPECT_THAT(entries_of(tickets()), ::testing::UnorderedElementsAre("TW-3", to));
  EXPECT_EQ(read(".tarnwick/tickets/" + to + "/attachments/photo.png"), "png bytes");

  // The key and updated_at lines changed, one event was added, and nothing
  // else: the file read back without its last event is the old one.
  const std::string text = read(renumbered->path);
  error::Checked<ticket::TicketDocument> document = ticket::TicketDocument::parse(text, to);
  ASSERT_TRUE(document.ok()) << document.diagnostic().display();
  EXPECT_EQ(document->ticket.id, kId);
  const ticket::ActivityEvent& last = document->ticket.activity.back();
  EXPECT_EQ(last.kind, ticket::EventKind(ticket::EventKind::kUpdate));
  EXPECT_EQ(last.occurred_at, kRenumberedAt);
  EXPECT_EQ(last.body, "### Scout renumbered this ticket from TW-12k");
  EXPECT_EQ(last.changes, (std::vector<ticket::FieldChange>{{"key", "TW-12k", to}}));
  std::string before = original;
  // Builds the expected text from the old one. The counts are the lengths of the replaced parts:
  // 12 for the key line with its line break, 36 for the updated_at line without one.
  before.replace(before.find("key: TW-12k\n"), 12, "key: " + to + "\n");
  before.replace(before.find("updated_at: 2026-07-22T10:15:00.000Z"), 36, std::string("updated_at: ") + kRenumberedAt);
  ASSERT_TRUE(text.starts_with(before)) << text;
  EXPECT_THAT(text.substr(before.size()), StartsWith("\n<!-- tarnwick:event\n"));
}

TEST_F(RenumberTest, NeverPicksTheOldLetterOrOneOutsideTheAlphabet) {
  std::string key = "TW-12k";
  std::set<std::string> seen;
  // Each round renumbers the ticket the round before left, so with 30 rounds and 24 letters some
  // keys come back. TW-12k can be among them, which is why the references are chosen by key and
  // not by round. The id stays the same, so kId fits every time.
  for (int i = 0; i < 30; ++i) {
    Result<Renumbered> renumbered = renumber(key);
    ASSERT_THAT(renumbered, IsOk());
    EXPECT_NE(renumbered->to, key);
    EXPECT_TRUE(has_letter_of_the_alphabet(renumbered->to, "TW-12")) << renumbered->to;
    // The ticket's own file names the key it had in its newest event, and
    // is never among the references; only TW-3 and the note name TW-12k.
    if (key == "TW-12k") {
      EXPECT_THAT(renumbered->references, ElementsAre(".tarnwick/tickets/TW-3/ticket.md", "docs/notes.md"));
    } else {
      EXPECT_THAT(renumbered->references, IsEmpty());
    }
    seen.insert(renumbered->to);
    key = renumbered->to;
  }
  EXPECT_GT(seen.size(), 1u);  // the start letter is drawn, not fixed
}

TEST_F(RenumberTest, SkipsItsOwnFileWhateverFormTheProjectFolderIsGivenIn) {
  const fs::path copies = dir_ / "copies";
  // The forms spell the project path differently. The moved ticket mentions TW-12k in its event,
  // so if the spelling kept the scan from recognizing its folder, it would show up as a third
  // reference.
  const std::string forms[] = {"trailing/", "with/./dot", "plain"};
  for (const std::string& form : forms) {
    // The copy is made under the tidy spelling, with/dot for with/./dot, while the call below gets
    // the form as written.
    const fs::path copy = copies / fs::path(form).lexically_normal();
    fs::create_directories(copy.parent_path());
    fs::copy(root_, copy, fs::copy_options::recursive);
    const fs::path root = copies / form;

    Result<Renumbered> renumbered = renumber_ticket_as(root, "TW", "TW-12k", kId, kRenumberedAt, scout());

    ASSERT_THAT(renumbered, IsOk()) << form;
    EXPECT_EQ(renumbered->path, ".tarnwick/tickets/" + renumbered->to + "/ticket.md") << form;
    EXPECT_THAT(renumbered->references, ElementsAre(".tarnwick/tickets/TW-3/ticket.md", "docs/notes.md")) << form;
  }
}

TEST_F(RenumberTest, GivesAKeyWithoutLetterOneOfTheAlphabet) {
  // Renames the folder, then writes the file again with a matching key line, so folder and front
  // matter agree on TW-12.
  fs::rename(tickets() / "TW-12k", tickets() / "TW-12");
  write(".tarnwick/tickets/TW-12/ticket.md", [] {
    std::string text = fixture("collided.md");
    return text.replace(text.find("key: TW-12k"), 11, "key: TW-12");
  }());

  // With no old letter to pass over, all 24 letters are open here.
  Result<Renumbered> renumbered = renumber("TW-12");

  ASSERT_THAT(renumbered, IsOk());
  EXPECT_TRUE(has_letter_of_the_alphabet(renumbered->to, "TW-12")) << renumbered->to;
  EXPECT_FALSE(fs::exists(tickets() / "TW-12"));
}

TEST_F(RenumberTest, RefusesAnotherIdAndChangesNothing) {
  const std::string original = read(".tarnwick/tickets/TW-12k/ticket.md");

  // A well-formed id that collided.md does not carry. The refusal must come before a key is
  // claimed, as the folder list shows.
  Result<Renumbered> renumbered = renumber("TW-12k", kOtherId);

  EXPECT_THAT(renumbered, HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(renumbered,
              HasMessage(std::string("TW-12k carries id ") + kId + ", and --id named " + kOtherId +
                         ". Two tickets that collided share a key and a path and differ only in their id, so the id "
                         "is what says which of them this renumbers. Read it from the frontmatter of the file you "
                         "mean."));
  EXPECT_THAT(renumbered, HasContext("ticketKey", "TW-12k"));
  EXPECT_THAT(renumbered, HasContext("actualId", kId));
  EXPECT_TRUE(renumbered.error().recoverable());
  EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-12k", "TW-3"));
  EXPECT_EQ(read(".tarnwick/tickets/TW-12k/ticket.md"), original);
}

TEST_F(RenumberTest, RefusesWhenEveryOtherLetterIsTakenWithoutCreatingAFolder) {
  // Empty folders are enough, since a letter counts as taken once its folder exists. The ticket
  // itself holds k.
  for (const char letter : kKeySuffixAlphabet) {
    if (letter != 'k') fs::create_directory(tickets() / (std::string("TW-12") + letter));
  }
  const std::vector<std::string> before = entries_of(tickets());

  Result<Renumbered> renumbered = renumber();

  EXPECT_THAT(renumbered, HasCode(ErrorCode::kIo));
  EXPECT_THAT(renumbered, HasMessage("Every key on number 12 is already taken, so TW-12k has nowhere to go. Renumber "
                                     "one of the others first."));
  EXPECT_THAT(renumbered, HasContext("ticketKey", "TW-12k"));
  EXPECT_TRUE(renumbered.error().recoverable());
  EXPECT_EQ(entries_of(tickets()), before);
  EXPECT_TRUE(fs::exists(tickets() / "TW-12k/ticket.md"));
}

TEST_F(RenumberTest, RefusesATicketItCannotParseWithTheParsersFinding) {
  struct Case {
    std::string key;
    std::string text;
  };
  std::string bad_status = fixture("collided.md");
  bad_status.replace(bad_status.find("status: in_progress"), 19, "status: sideways");
  const Case cases[] = {
      {"TW-12k", bad_status},
      {"TW-12k", "no front matter at all\n"},
      // A folder named for another project is not this project's ticket.
      {"OT-4", "---\nkey: OT-4\n---\n"},
  };
  for (const Case& c : cases) {
    write(".tarnwick/tickets/" + c.key + "/ticket.md", c.text);
    const std::vector<std::string> before = entries_of(tickets());

    // Reads the same file directly to learn the parser's finding, so the expected message follows
    // the parser and is not copied here.
    Result<TicketFile> file = read_ticket_file_owned_by(tickets() / c.key / "ticket.md", "TW");
    ASSERT_THAT(file, IsOk());
    ASSERT_FALSE(file->document.ok()) << c.text;
    const Diagnostic& diagnostic = file->document.diagnostic();

    Result<Renumbered> renumbered = renumber(c.key);

    EXPECT_THAT(renumbered, HasCode(diagnostic.code)) << c.text;
    EXPECT_THAT(renumbered, HasMessage("Tarnwick will not renumber a ticket it cannot parse. Fix " + c.key +
                                       " in an editor first: " + diagnostic.message));
    EXPECT_THAT(renumbered, HasContext("ticketKey", c.key));
    if (diagnostic.line) {
      EXPECT_THAT(renumbered, HasContext("line", std::to_string(*diagnostic.line)));
    }
    EXPECT_EQ(entries_of(tickets()), before);
    EXPECT_EQ(read(".tarnwick/tickets/" + c.key + "/ticket.md"), c.text);
  }
}

TEST_F(RenumberTest, PassesOnTheStoresRefusalOfTheKeyOrAMissingTicket) {
  // The lower-case project letters break the grammar, while TW-40 is a valid key that has no
  // folder.
  EXPECT_THAT(renumber("tw-12k"), HasMessage("Ticket key is outside the allowed key grammar"));
  EXPECT_THAT(renumber("TW-40"), HasCode(ErrorCode::kTicketNotFound));
  EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-12k", "TW-3"));
}

TEST_F(RenumberTest, RefusesATicketWhoseFolderOrFileIsALinkToAnotherTicket) {
  // TW-3 is a sound ticket carrying the id given; renumbering TW-12k must
  // not move it.
  std::string other = fixture("collided.md");
  // The text keeps the id of collided.md, so the id check would let it pass; what stops the call
  // is that the resolved folder is TW-3 and not TW-12k.
  other.replace(other.find("key: TW-12k"), 11, "key: TW-3");
  // The first links the whole folder, the second only the ticket.md in a real folder. Relative
  // targets start from the folder holding the link, hence the ../ in the second.
  const std::function<void()> links[] = {
      [&] { fs::create_directory_symlink("TW-3", tickets() / "TW-12k"); },
      [&] {
        fs::create_directory(tickets() / "TW-12k");
        fs::create_symlink("../TW-3/ticket.md", tickets() / "TW-12k/ticket.md");
      },
  };
  for (const auto& link : links) {
    // Clears the links of the round before; remove_all deletes a link itself and not what it
    // points to.
    fs::remove_all(tickets());
    write(".tarnwick/tickets/TW-3/ticket.md", other);
    link();

    Result<Renumbered> renumbered = renumber();

    EXPECT_THAT(renumbered, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(renumbered, HasMessage("Resolved ticket path escapes the selected project"));
    EXPECT_THAT(renumbered, HasContext("ticketKey", "TW-12k"));
    EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-12k", "TW-3"));
    EXPECT_EQ(read(".tarnwick/tickets/TW-3/ticket.md"), other);
  }
}

TEST_F(RenumberTest, MovesTheFolderBackWhenTheFileChangedSinceItWasRead) {
  // Declared before the hook, which captures it by reference and must not outlive it.
  const std::string theirs = fixture("collided.md") + "\nA line another writer added.\n";
  WriteSeams seams;
  // The hook runs during the replacement, after the folder has moved, and writes to the path it is
  // given. The hash from the first read then no longer fits.
  seams.hook =
      std::make_shared<const WriteHook>([&](const fs::path& target) { tarnwick::testing::write_file(target, theirs); });
  ScopedWriteSeams scoped(seams);

  Result<Renumbered> renumbered = renumber();

  EXPECT_THAT(renumbered, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-12k", "TW-3"));
  EXPECT_EQ(read(".tarnwick/tickets/TW-12k/ticket.md"), theirs);
  EXPECT_EQ(read(".tarnwick/tickets/TW-12k/attachments/photo.png"), "png bytes");
}

TEST_F(RenumberTest, RemovesTheClaimedFolderWhenTheClaimOrTheMoveFails) {
  const std::string original = read(".tarnwick/tickets/TW-12k/ticket.md");
  {
    FaultInjectingFileSystem faulty;
    // The first rename is the folder move. By then the new folder has been claimed, so the entries
    // checked at the end show that it was removed.
    faulty.fail_nth(FileOp::kRename, 1, EXDEV);
    Result<Renumbered> renumbered = renumber_ticket_as(faulty, root_, "TW", "TW-12k", kId, kRenumberedAt, scout());
    EXPECT_THAT(renumbered, HasCode(ErrorCode::kIo));
    EXPECT_THAT(renumbered, HasContext("path", (tickets() / "TW-12k").string()));
    ASSERT_FALSE(renumbered.ok());
    EXPECT_THAT(renumbered.error().message(), StartsWith("Moving the ticket directory failed for TW-12k."));
  }
  {
    FaultInjectingFileSystem faulty;
    // EACCES does not mean a taken name, so the search stops at the first letter instead of trying
    // the next.
    faulty.fail_nth(FileOp::kMakeDirectory, 1, EACCES);
    Result<Renumbered> renumbered = renumber_ticket_as(faulty, root_, "TW", "TW-12k", kId, kRenumberedAt, scout());
    EXPECT_THAT(renumbered, HasCode(ErrorCode::kPermissionDenied));
    ASSERT_FALSE(renumbered.ok());
    // The message is compared only up to TW-12, because the letter tried first is random.
    EXPECT_THAT(renumbered.error().message(), StartsWith("Claiming the renumbered ticket directory failed for TW-12"));
  }
  EXPECT_THAT(entries_of(tickets()), ElementsAre("TW-12k", "TW-3"));
  EXPECT_EQ(read(".tarnwick/tickets/TW-12k/ticket.md"), original);
}

TEST(RenumberedTest, IsWrittenWithSortedCamelCaseKeys) {
  const Renumbered renumbered{"TW-12k",          "TW-12m", ".tarnwick/tickets/TW-12m/ticket.md",
                              {"docs/notes.md"}, true,     {"locked"}};
  // The key "to" comes last in the text although to_json sets it second.
  EXPECT_EQ(support::dump_json(to_json(renumbered)),
            R"({"from":"TW-12k","path":".tarnwick/tickets/TW-12m/ticket.md","references":["docs/notes.md"],)"
            R"("referencesTruncated":true,"referencesUnread":["locked"],"to":"TW-12m"})");
}

TEST(SplitKeySuffixTest, SplitsOneTrailingAsciiLetter) {
  struct Case {
    std::string text;
    std::string rest;
    std::optional<char> letter;
  };
  // Only the last letter goes, so 12kz keeps its k. The last case ends in the byte A9, which is no
  // ASCII letter, and the text stays whole.
  const Case cases[] = {
      {"12k", "12", 'k'},
      {"12K", "12", 'K'},
      {"12", "12", std::nullopt},
      {"", "", std::nullopt},
      {"k", "", 'k'},
      {"12kz", "12k", 'z'},
      {"12\xC3\xA9", "12\xC3\xA9", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_key_suffix(c.text), std::make_pair(c.rest, c.letter)) << c.text;
  }
}

TEST(AlphabetFromARandomStartTest, IsTheSuffixAlphabetRotatedToADrawnLetter) {
  std::set<char> starts;
  for (int i = 0; i < 200; ++i) {
    const std::array<char, 24> letters = alphabet_from_a_random_start();
    const size_t start = kKeySuffixAlphabet.find(letters[0]);
    ASSERT_NE(start, std::string_view::npos);
    for (size_t j = 0; j < letters.size(); ++j) {
      ASSERT_EQ(letters[j], kKeySuffixAlphabet[(start + j) % 24]);
    }
    starts.insert(letters[0]);
  }
  // With even draws, a given letter is missed in 200 rounds about twice in ten thousand, so asking
  // for more than 12 different starts leaves wide room, while a fixed start would give 1.
  EXPECT_GT(starts.size(), 12u);
}

}  // namespace
}  // namespace tarnwick::core::storage
