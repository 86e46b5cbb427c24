/*
 * Prepares new tickets in a temporary project folder through the system file system and judges
 * each result by the write returned and by what stands under the tickets folder. A prepared write
 * claims an empty ticket folder but holds its text in memory, so the tests play the caller: they
 * commit with atomic_write, then confirm the claim or discard it. The disk is the state the steps
 * share, so the order counts: what one call leaves behind decides the number the next one gets.
 * Refusals are told apart by whether they come before the claim or after it, and the last two
 * tests move or swap the project between the claim and the write.
 */
#include "core/storage/new_ticket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/storage_test_support.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::TempDir;
using test_support::entries_of;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view kNow = "2026-07-29T10:11:12.131Z";

// GoogleTest builds a fresh fixture for every test, so each starts with its own folder and no
// tickets, and numbering starts at 1 unless the test itself makes folders.
class NewTicketTest : public ::testing::Test {
 protected:
  // A project folder with its project file; the tickets folder is left to
  // the first new ticket.
  void SetUp() override {
    tarnwick::testing::write_file(dir_.path() / ".tarnwick" / "tarnwick.yaml", "format: tarnwick.project/v1\n");
  }
  // Only composes the path. Whether the folder exists is itself something the tests check.
  fs::path tickets() const { return dir_.path() / ".tarnwick" / "tickets"; }

  // Prepares, commits as the caller would and reads the ticket back.
  // The parsed ticket; a test that gets none has already failed.
  std::optional<ticket::Ticket> create(const NewTicket& new_ticket,
                                       const ticket::Actor& actor = ticket::Actor::local()) {
    Result<model::TicketWrite> write = prepare_new_ticket_as(dir_.path(), "TW", new_ticket, kNow, actor);
    EXPECT_THAT(write, IsOk());
    // An EXPECT records a failure and carries on, so the write must be tested before it is
    // dereferenced below.
    if (!write.ok()) return std::nullopt;
    EXPECT_THAT(atomic_write("Creating ticket", write->path, write->text), IsOk());
    Result<TicketFile> file = read_ticket_file_owned_by(write->path, "TW");
    EXPECT_THAT(file, IsOk());
    // A file can be read and still hold no parsed ticket, so both are checked before the ticket is
    // copied out.
    if (!file.ok() || file->parsed() == nullptr) return std::nullopt;
    return file->parsed()->ticket;
  }

  // A new ticket prepared in a project of its own at `root`, which a test
  // may move or replace (the fixture's own folder stays where it is).
  static Result<model::TicketWrite> prepare_in_a_project_of_its_own(const fs::path& root) {
    tarnwick::testing::write_file(root / ".tarnwick" / "tarnwick.yaml", "format: tarnwick.project/v1\n");
    // The folder is claimed and ticket.md not yet written, which leaves the test free to move the
    // project in between.
    return prepare_new_ticket(root, "TW", NewTicket{.title = "t"}, kNow);
  }

  TempDir dir_;
};

TEST_F(NewTicketTest, TheFirstTicketOfAnEmptyProjectIsNumberOneWithALetter) {
  Result<model::TicketWrite> write = prepare_new_ticket(dir_.path(), "TW", NewTicket{.title = "First"}, kNow);
  ASSERT_THAT(write, IsOk());
  // "TW-1" is four characters and the suffix one, so the key has five. The assertion stops the
  // test before substr and back could run on an unexpected key.
  ASSERT_EQ(write->key.size(), 5u);
  EXPECT_EQ(write->key.substr(0, 4), "TW-1");
  // The suffix letter may be any in the alphabet, so only membership is checked, not a fixed key.
  EXPECT_NE(kKeySuffixAlphabet.find(write->key.back()), std::string_view::npos);
  EXPECT_EQ(write->path, tickets() / write->key / "ticket.md");
  EXPECT_TRUE(write->changes.empty());
  EXPECT_EQ(write->expected_hash, std::nullopt);
  // The folder is claimed and still empty: writing the file is the caller's.
  EXPECT_EQ(entries_of(tickets()), std::vector<std::string>{write->key});
  EXPECT_THAT(entries_of(tickets() / write->key), IsEmpty());

  error::Checked<ticket::TicketDocument> parsed = ticket::TicketDocument::parse(write->text, write->key);
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic();
  const ticket::Ticket& made = parsed->ticket;
  EXPECT_EQ(made.key, write->key);
  EXPECT_EQ(made.title, "First");
  EXPECT_EQ(made.status, ticket::Status::kTodo);
  EXPECT_EQ(made.priority, ticket::Priority::kNone);
  EXPECT_EQ(made.created_at, kNow);
  EXPECT_EQ(made.updated_at, kNow);
  ASSERT_EQ(made.activity.size(), 1u);
  EXPECT_EQ(made.activity[0].kind, ticket::EventKind::kCreate);
  EXPECT_EQ(made.activity[0].actor, ticket::Actor::local());
}

// The padded title, date and description must come back trimmed: " 2026-09-01 " is stored as
// "2026-09-01", because the checked values are rendered, not the given ones.
TEST_F(NewTicketTest, WritesTheGivenValuesAsTheGivenActor) {
  NewTicket new_ticket;
  new_ticket.title = "  Fix the login  ";
  new_ticket.properties.due = " 2026-09-01 ";
  new_ticket.properties.type = "bug";
  new_ticket.description = "\n  The form forgets the user.\n\n";
  new_ticket.status = ticket::Status::kInProgress;
  new_ticket.priority = ticket::Priority::kP1;
  new_ticket.labels = {"ui", "auth"};
  new_ticket.checklist = {{"Store the name", true}, {"Fill the field", false}};
  const std::optional<ticket::Ticket> made = create(new_ticket, ticket::Actor::agent("builder-1", "Builder"));
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->title, "Fix the login");
  EXPECT_EQ(made->due, "2026-09-01");
  EXPECT_EQ(made->type, "bug");
  EXPECT_EQ(made->description, "The form forgets the user.");
  EXPECT_EQ(made->status, ticket::Status::kInProgress);
  EXPECT_EQ(made->priority, ticket::Priority::kP1);
  EXPECT_EQ(made->labels, (std::vector<std::string>{"ui", "auth"}));
  ASSERT_EQ(made->checklist.size(), 2u);
  EXPECT_EQ(made->checklist[0].text, "Store the name");
  EXPECT_TRUE(made->checklist[0].checked);
  // The request carries no ids; the rendered item lines do, and preparation refuses a ticket whose
  // items read back without one.
  EXPECT_TRUE(made->checklist[0].id.has_value());
  EXPECT_EQ(made->activity.at(0).actor, ticket::Actor::agent("builder-1", "Builder"));
}

TEST_F(NewTicketTest, NumbersFollowTheHighestFolderOfThisProject) {
  // Of these only 1, 7 and 3 count, so the next number is 8. UX-40 belongs to another project, and
  // the last name has twenty digits, more than 64 bits can hold; it must neither raise the number
  // nor make the claim fail.
  for (const char* name : {"TW-1a", "TW-7c", "TW-3", "UX-40", "TW-99999999999999999999"}) {
    fs::create_directories(tickets() / name);
  }
  Result<model::TicketWrite> write = prepare_new_ticket(dir_.path(), "TW", NewTicket{.title = "Next"}, kNow);
  ASSERT_THAT(write, IsOk());
  EXPECT_EQ(write->key.substr(0, 4), "TW-8");
}

TEST_F(NewTicketTest, RefusalsBeforeTheClaimCreateNothing) {
  struct Case {
    std::string name;
    NewTicket new_ticket;
    std::string message;
  };
  // Must match the text in prepare_new_ticket_as word for word.
  const std::string title_message = "A title is a single line of 1 to 300 characters";
  std::string longest;
  // The limit counts characters, not bytes: these 600 bytes pass as a title, and one more "x"
  // makes 301 characters and is refused.
  for (int i = 0; i < 300; ++i) longest += "\xc3\xa9";  // 300 characters, 600 bytes
  const std::vector<Case> cases = {
      {"empty title", NewTicket{.title = ""}, title_message},
      {"blank title", NewTicket{.title = " \t\u3000 "}, title_message},
      {"two lines", NewTicket{.title = "one\ntwo"}, title_message},
      {"too long", NewTicket{.title = longest + "x"}, title_message},
      {"bad date", NewTicket{.title = "t", .properties = {.due = "2026-02-30"}}, ""},
      {"bad estimate", NewTicket{.title = "t", .properties = {.estimate = "two\nlines"}}, ""},
      {"item marker", NewTicket{.title = "t", .checklist = {{"a <!-- tarnwick:item=ck_00000000 -->", false}}}, ""},
  };
  for (const Case& c : cases) {
    Result<model::TicketWrite> write = prepare_new_ticket(dir_.path(), "TW", c.new_ticket, kNow);
    EXPECT_THAT(write, HasCode(ErrorCode::kParseFailed)) << c.name;
    // An empty message means that only the error code is pinned for that case.
    if (!c.message.empty()) {
      EXPECT_THAT(write, HasMessage(c.message)) << c.name;
    }
    // The ok() test keeps error() from being called on an unexpected success, which HasCode above
    // has already reported.
    EXPECT_TRUE(write.ok() || write.error().recoverable()) << c.name;
    // Stronger than an empty folder: the tickets folder itself must not exist. This is why the one
    // call that succeeds comes after the loop.
    EXPECT_FALSE(fs::exists(tickets())) << c.name;
  }
  // The longest title is still one.
  EXPECT_THAT(prepare_new_ticket(dir_.path(), "TW", NewTicket{.title = longest}, kNow), IsOk());
}

// The two heading cases and the label are caught after the claim, which must then be discarded.
// The checklist cases are refused before it, since a trimmed item may hold no line break, and so
// claim nothing.
TEST_F(NewTicketTest, TextThatDoesNotReadBackLeavesNoFolder) {
  struct Case {
    std::string name;
    NewTicket new_ticket;
    std::optional<std::string> message;
  };
  // The headings appear in the order reserved_headings() gives them, joined by a comma and a
  // space; a heading added there changes this text.
  const std::string heading_message =
      "A description cannot contain a reserved heading (## Checklist, ## Attachments, ## Ticket References, "
      "## Activity), because that starts a section. Indent it or wrap it in a code fence.";
  const std::vector<Case> cases = {
      {"activity heading", NewTicket{.title = "t", .description = "Intro\n\n## Activity\n\nmore"}, heading_message},
      {"checklist heading", NewTicket{.title = "t", .description = "## Checklist"}, heading_message},
      {"label with white space", NewTicket{.title = "t", .labels = {"two words"}}, std::nullopt},
      {"item of two lines", NewTicket{.title = "t", .checklist = {{"ok", true}, {"first\nsecond", false}}},
       "A checklist item is a single line of text"},
      {"item hiding a heading", NewTicket{.title = "t", .checklist = {{"a\n## Activity", false}}},
       "A checklist item is a single line of text"},
  };
  for (const Case& c : cases) {
    Result<model::TicketWrite> write = prepare_new_ticket(dir_.path(), "TW", c.new_ticket, kNow);
    ASSERT_FALSE(write.ok()) << c.name;
    EXPECT_EQ(write.error().code(), ErrorCode::kParseFailed) << c.name;
    if (c.message) {
      EXPECT_THAT(write, HasMessage(*c.message)) << c.name;
    }
    EXPECT_THAT(entries_of(tickets()), IsEmpty()) << c.name;
  }
  // Fenced, the same heading is only text.
  const std::optional<ticket::Ticket> fenced = create(NewTicket{.title = "t", .description = "```\n## Activity\n```"});
  ASSERT_TRUE(fenced.has_value());
  EXPECT_EQ(fenced->description, "```\n## Activity\n```");
}

TEST_F(NewTicketTest, AProjectKeyOutsideTheGrammarClaimsNoFolder) {
  // In turn: lower case, a leading digit, a hyphen, and no key at all. The title is valid, so the
  // refusal comes from claiming the folder, which is why the code differs from the parse failures
  // above.
  for (const char* key : {"tw", "1TW", "T-W", ""}) {
    Result<model::TicketWrite> write = prepare_new_ticket(dir_.path(), key, NewTicket{.title = "t"}, kNow);
    EXPECT_THAT(write, HasCode(ErrorCode::kPermissionDenied)) << key;
    EXPECT_THAT(write, HasMessage("Ticket key is outside the allowed key grammar")) << key;
    EXPECT_THAT(entries_of(tickets()), IsEmpty()) << key;
  }
}

TEST_F(NewTicketTest, AFailedWriteIsUndoneByDiscardingTheClaim) {
  Result<model::TicketWrite> write = prepare_new_ticket(dir_.path(), "TW", NewTicket{.title = "t"}, kNow);
  ASSERT_THAT(write, IsOk());
  // Discarded by path, which serves while the project is still where it was; the next test passes
  // the whole write, which carries the claim.
  discard_claimed_ticket_directory(write->path);
  EXPECT_THAT(entries_of(tickets()), IsEmpty());
  // The number is free again.
  Result<model::TicketWrite> again = prepare_new_ticket(dir_.path(), "TW", NewTicket{.title = "t"}, kNow);
  ASSERT_THAT(again, IsOk());
  // Only the number is compared, as the suffix letter may differ from the first one.
  EXPECT_EQ(again->key.substr(0, 4), "TW-1");
}

// The project moved (agents still running as a person moves it): the write
// into the old path fails, and the claimed folder is given back in the
// moved copy, not looked for where the project was.
TEST_F(NewTicketTest, AClaimGivenBackAfterTheProjectMovedLeavesNoFolderInTheMovedCopy) {
  const fs::path root = dir_.path() / "project";
  const fs::path moved = dir_.path() / "moved";
  Result<model::TicketWrite> write = prepare_in_a_project_of_its_own(root);
  ASSERT_THAT(write, IsOk());
  fs::rename(root, moved);
  // The old path has no folder left to write into, and the failed write must not bring one back,
  // as the last check confirms.
  EXPECT_THAT(atomic_write("Creating ticket", write->path, write->text), HasCode(ErrorCode::kIo));
  discard_claimed_ticket_directory(*write);
  EXPECT_THAT(entries_of(moved / ".tarnwick" / "tickets"), IsEmpty());
  EXPECT_FALSE(fs::exists(root));
}

// Another folder put in the project's place while a ticket was created (a
// copy of the project swapped in, claimed folder and all) takes the write;
// the answer is then no success, and neither folder keeps anything of it.
TEST_F(NewTicketTest, ATicketWrittenIntoAFolderPutInTheProjectsPlaceIsNotKept) {
  const fs::path root = dir_.path() / "project";
  const fs::path moved = dir_.path() / "moved";
  Result<model::TicketWrite> write = prepare_in_a_project_of_its_own(root);
  ASSERT_THAT(write, IsOk());
  EXPECT_THAT(confirm_claimed_ticket_directory(*write), IsOk());  // nothing swapped yet

  // The copy is made after the claim, so it holds the claimed folder too. Once it stands at the
  // old path, the write succeeds there and only the confirmation can tell that the folder is
  // another one.
  fs::copy(root, dir_.path() / "copy", fs::copy_options::recursive);
  fs::rename(root, moved);
  fs::rename(dir_.path() / "copy", root);
  ASSERT_THAT(atomic_write("Creating ticket", write->path, write->text), IsOk());
  const Status confirmed = confirm_claimed_ticket_directory(*write);
  EXPECT_THAT(confirmed, HasCode(ErrorCode::kProjectUnavailable));
  EXPECT_THAT(confirmed, HasMessage("The project folder was replaced while " + write->key +
                                    " was being created, so the ticket was not kept. Create it again in the project "
                                    "now there."));
  // The test calls no discard: the failed confirmation itself must have removed the written ticket
  // here and the empty claimed folder in the moved project.
  EXPECT_THAT(entries_of(root / ".tarnwick" / "tickets"), IsEmpty());
  EXPECT_THAT(entries_of(moved / ".tarnwick" / "tickets"), IsEmpty());
}

}  // namespace
}  // namespace tarnwick::core::storage
