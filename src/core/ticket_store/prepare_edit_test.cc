/*
 * Prepares edits against a temporary project and checks the write that comes back: its text, path,
 * expected hash and list of changes. A test passes the hash of the file it believes is on disk,
 * and an accepted write is parsed again so that the ticket is compared and not its layout.
 * Refusals are told apart by error code, message and context. One test also holds the folder lock
 * while two reads run on other threads, so there the order of the steps matters.
 */
#include "core/ticket_store/prepare_edit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "core/storage/file_system.h"
#include "core/storage/target_path.h"
#include "core/ticket/document.h"
#include "core/ticket_store/ticket_detail.h"
#include "core/ticket_store/ticket_store_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket_store {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::core::storage::content_hash;
using ::tarnwick::core::storage::display_path;
using ::tarnwick::core::storage::system_file_system;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::testing::Contains;
using ::testing::Field;
using ::testing::StartsWith;

// A fixed time handed to the calls, so the time recorded in the activity can be compared exactly
// and does not depend on the clock.
constexpr std::string_view kPreparedAt = "2026-08-01T12:00:00.000Z";

// Sets the title and leaves the other fields as they are by default, so the edit asks for a single
// change.
ticket::TicketEdit title_edit(std::string title) {
  ticket::TicketEdit edit;
  edit.title = std::move(title);
  return edit;
}

// Covers both entry points: the one that is told who is acting, and the shorter one, which records
// the local actor.
TEST(PrepareEditTest, AppliedEditIsReadyToBeWritten) {
  TestProject project;
  // Kept for the last check of the first half, which shows that preparing leaves the file as it
  // was.
  const std::string before = project.text();
  const ticket::Actor scout = ticket::Actor::agent("scout-7", "Scout");
  const Result<model::TicketWrite> write = prepare_ticket_edit_as(
      project.root(), "TW", "TW-1", title_edit("Show all holiday photos"), project.hash(), kPreparedAt, scout);
  ASSERT_THAT(write, IsOk());
  EXPECT_EQ(write->key, "TW-1");
  // The returned path is a resolved one. Without canonical() here, a temporary directory reached
  // through a link would compare unequal.
  EXPECT_EQ(write->path, fs::canonical(project.ticket_file("TW-1")));
  EXPECT_EQ(write->expected_hash, project.hash());
  // The old title comes from the fixture. Contains leaves room for further changes in the list.
  EXPECT_THAT(write->changes, Contains(ticket::FieldChange{"title", "Show holiday photos", "Show all holiday photos"}));
  const error::Checked<ticket::TicketDocument> parsed = ticket::TicketDocument::parse(write->text, "TW-1");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->ticket.title, "Show all holiday photos");
  // The entry for this edit is the last of the activity, so back() finds it however many the
  // fixture brings.
  EXPECT_EQ(parsed->ticket.activity.back().actor, scout);
  EXPECT_EQ(parsed->ticket.activity.back().occurred_at, kPreparedAt);
  // Nothing is written here.
  EXPECT_EQ(project.text(), before);

  // The file is still unchanged, so its hash is valid for a second edit, and the new title starts
  // again from the fixture's.
  const Result<model::TicketWrite> local =
      prepare_ticket_edit(project.root(), "TW", "TW-1", title_edit("Another title"), project.hash(), kPreparedAt);
  ASSERT_THAT(local, IsOk());
  EXPECT_EQ(ticket::TicketDocument::parse(local->text, "TW-1")->ticket.activity.back().actor, ticket::Actor::local());
}

// A replacement that lost its race holds the folder lock while its own bytes
// sit at the ticket file, then puts the other writer's file back. The reads
// an edit starts from wait for that, so they never see those bytes.
TEST(PrepareEditTest, ReadsWaitForAWriterHoldingTheFolder) {
  TestProject project;
  const std::string kept = project.text();
  // Taken before the placeholder bytes go in. A hash read later would be that of the placeholder,
  // and the edit would then agree with the wrong file.
  const std::string kept_hash = project.hash();
  const fs::path file = project.ticket_file("TW-1");
  int fd = -1;
  // The result tests false on success. The lock is held through fd until that is closed below.
  ASSERT_FALSE(system_file_system().lock_folder(file.parent_path(), &fd));
  ::tarnwick::testing::write_file(file, "bytes that are never kept");

  // The async policy is needed: a deferred call would not start until get(), after the lock is
  // gone, and the wait below would report deferred instead of timeout.
  std::future<Result<model::TicketWrite>> edit = std::async(std::launch::async, [&] {
    return prepare_ticket_edit(project.root(), "TW", "TW-1", title_edit("Renamed"), kept_hash, kPreparedAt);
  });
  std::future<Result<model::TicketDetail>> detail =
      std::async(std::launch::async, [&] { return read_ticket_detail(project.root(), "TW", "TW-1"); });
  // Still running after 100 ms means the edit is waiting for the lock. The detail read is judged
  // by its hash at the end.
  EXPECT_EQ(edit.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ::tarnwick::testing::write_file(file, kept);
  // Closing lets both readers go on, so the kept bytes have to be back first. In the other order
  // the edit could read the placeholder and end in a conflict.
  ASSERT_FALSE(system_file_system().close(fd));

  EXPECT_THAT(edit.get(), IsOk());
  const Result<model::TicketDetail> read = detail.get();
  ASSERT_THAT(read, IsOk());
  // Equal hashes show that this read saw the kept file and not the placeholder.
  EXPECT_EQ(read->content_hash, kept_hash);
}

// The caller is the local actor while the error names the agent Builder, so the conflicting actor
// is taken from the ticket on disk and not from the call.
TEST(PrepareEditTest, StaleHashSaysWhoChangedTheFile) {
  TestProject project;
  const Result<model::TicketWrite> write = prepare_ticket_edit_as(project.root(), "TW", "TW-1", title_edit("Mine"),
                                                                  "stale-hash", kPreparedAt, ticket::Actor::local());
  EXPECT_THAT(write, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(write, HasMessage("TW-1 changed on disk. Your version was not written over it."));
  EXPECT_THAT(write, HasContext("ticketKey", "TW-1"));
  EXPECT_THAT(write, HasContext("expectedHash", "stale-hash"));
  EXPECT_THAT(write, HasContext("actualHash", project.hash()));
  EXPECT_THAT(write, HasContext("conflictingActorType", "agent"));
  EXPECT_THAT(write, HasContext("conflictingActorName", "Builder"));
  EXPECT_THAT(write, HasContext("path", display_path(fs::canonical(project.ticket_file("TW-1")))));

  // The hash is compared before the ticket is judged.
  project.add_ticket("TW-2", "not a ticket\n");
  // With a current hash such text gives kParseFailed, as the "not a ticket" case of the next test
  // shows. Here the stale hash is reported first.
  EXPECT_THAT(prepare_ticket_edit(project.root(), "TW", "TW-2", title_edit("Mine"), "stale-hash", kPreparedAt),
              HasCode(ErrorCode::kConflict));
}

// Each case has a current hash but a ticket that must stay as it is, and the refusal says whether
// the user can do something about it.
TEST(PrepareEditTest, TicketsThatMustNotBeRewrittenAreRefused) {
  std::string newer = TestProject::fixture("ticket.md");
  // Eighteen characters replace eighteen, so only the version digit differs and the line numbers
  // stay the same. The fixture has to contain the v1 text, or replace() throws on the position
  // find() returns.
  newer.replace(newer.find("tarnwick.ticket/v1"), 18, "tarnwick.ticket/v9");
  // message_start holds just the beginning of the message, because the reader's own finding may
  // follow it.
  struct Case {
    std::string name;
    std::string key;
    std::string text;
    ErrorCode code;
    bool recoverable;
    std::string message_start;
  };
  // Only the newer format is not recoverable. The first case puts the fixture's text under a key
  // of project XY while TW is asked for.
  const Case cases[] = {
      {"another project's folder", "XY-1", TestProject::fixture("ticket.md"), ErrorCode::kParseFailed, true,
       "Tarnwick will not write to a ticket that belongs to another project: XY-1 is a ticket of project XY"},
      {"newer format", "TW-3", newer, ErrorCode::kUnsupportedVersion, false,
       "TW-3 uses a newer ticket format. This build shows it read-only rather than rewriting it: "},
      {"not a ticket", "TW-4", "no front matter\n", ErrorCode::kParseFailed, true,
       "Tarnwick will not rewrite a ticket it cannot parse. Fix TW-4 in an editor first: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A project for each case, so that no ticket of an earlier case is on disk.
    TestProject project;
    project.add_ticket(c.key, c.text);
    // The hash is that of the ticket just added, which gets the call past the stale check and on
    // to judging the ticket.
    const Result<model::TicketWrite> write =
        prepare_ticket_edit(project.root(), "TW", c.key, title_edit("Mine"), project.hash(c.key), kPreparedAt);
    ASSERT_THAT(write, HasCode(c.code));
    EXPECT_EQ(write.error().recoverable(), c.recoverable);
    EXPECT_THAT(write.error().message(), StartsWith(c.message_start));
    EXPECT_THAT(write, HasContext("ticketKey", c.key));
    // A refusal leaves the file byte for byte as it was.
    EXPECT_EQ(project.text(c.key), c.text);
  }

  // A newer format keeps the line of the reader's finding.
  TestProject project;
  project.add_ticket("TW-3", newer);
  EXPECT_THAT(prepare_ticket_edit(project.root(), "TW", "TW-3", title_edit("Mine"), project.hash("TW-3"), kPreparedAt),
              HasContext("line", "2"));
}

TEST(PrepareEditTest, RestoredAttachmentIsSettledBeforeItIsApplied) {
  TestProject project;
  // The file has to be in the folder before the edit is prepared, since a restore brings back the
  // record and not the bytes.
  TestProject::write_file(project.attachments("TW-1") / "att_1a2b3c4d-holiday.png", TestProject::fixture("pixel.png"));
  ticket::TicketEdit edit;
  // The last value names the record to follow: att_00000001 is at index 0, so the restored one is
  // expected at index 1. Neither media type nor size is given, so image/png and 70 bytes have to
  // be worked out from the file.
  edit.restore_attachment = ticket::AttachmentRestore{"att_1a2b3c4d",         "attachments/att_1a2b3c4d-holiday.png",
                                                      "Holiday photo.png",    "2026-07-21T08:00:00.000Z",
                                                      ticket::Actor::local(), "att_00000001"};
  const Result<model::TicketWrite> write =
      prepare_ticket_edit(project.root(), "TW", "TW-1", edit, project.hash(), kPreparedAt);
  ASSERT_THAT(write, IsOk());
  const error::Checked<ticket::TicketDocument> parsed = ticket::TicketDocument::parse(write->text, "TW-1");
  ASSERT_TRUE(parsed.ok());
  const std::vector<ticket::Attachment>& attachments = parsed->ticket.attachments;
  // The fixture's three records and the restored one.
  ASSERT_EQ(attachments.size(), 4u);
  EXPECT_EQ(attachments[1].id, "att_1a2b3c4d");
  EXPECT_EQ(attachments[1].media_type, "image/png");
  EXPECT_EQ(attachments[1].size, 70u);
  EXPECT_EQ(attachments[1].added_at, "2026-07-21T08:00:00.000Z");
  EXPECT_THAT(write->changes, Contains(Field(&ticket::FieldChange::field, "attachments.att_1a2b3c4d.added")));

  // Settling refusals pass through as they are.
  fs::remove(project.attachments("TW-1") / "att_1a2b3c4d-holiday.png");
  // The first call wrote nothing, so the hash still matches and the same edit now fails on the
  // file alone.
  const Result<model::TicketWrite> gone =
      prepare_ticket_edit(project.root(), "TW", "TW-1", edit, project.hash(), kPreparedAt);
  EXPECT_THAT(gone, HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(gone,
              HasMessage("attachments/att_1a2b3c4d-holiday.png is no longer in this ticket's attachments folder"));
}

// Both edits are turned down because of what the ticket already holds or lacks, and the error
// still carries the ticket's key.
TEST(PrepareEditTest, RefusedEditNamesTheTicket) {
  TestProject project;
  ticket::TicketEdit unknown;
  unknown.remove_attachment = "att_ffffffff";
  const Result<model::TicketWrite> refused =
      prepare_ticket_edit(project.root(), "TW", "TW-1", unknown, project.hash(), kPreparedAt);
  EXPECT_THAT(refused, HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(refused, HasMessage("Attachment att_ffffffff is not registered in this ticket"));
  EXPECT_THAT(refused, HasContext("ticketKey", "TW-1"));

  // The reference is trimmed and resolved before the edit sees it, so the
  // ticket recognises a path it already holds.
  ticket::TicketEdit again;
  // The absolute path with its spaces comes down to docs/plan.md, the form in which the first
  // reference is stored.
  again.add_reference = "  " + (project.root() / "docs/plan.md").native() + " ";
  const Result<model::TicketWrite> duplicate =
      prepare_ticket_edit(project.root(), "TW", "TW-1", again, project.hash(), kPreparedAt);
  EXPECT_THAT(duplicate, HasMessage("This ticket already references docs/plan.md"));
  EXPECT_THAT(duplicate, HasContext("ticketKey", "TW-1"));
}

}  // namespace
}  // namespace tarnwick::core::ticket_store
