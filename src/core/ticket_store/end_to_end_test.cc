// A ticket's life at library level: created, given attachments from bytes
// and from disk and a reference, edited, and read back as a detail before
// and after its files are moved by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/new_ticket.h"
#include "core/ticket_store/prepare_attachment.h"
#include "core/ticket_store/prepare_edit.h"
#include "core/ticket_store/ticket_detail.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket_store {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::core::storage::atomic_replace;
using ::tarnwick::core::storage::atomic_write;
using ::tarnwick::core::storage::content_hash;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::source_path;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One fixed time is passed as `now` to every prepared write, so no result depends on the clock.
constexpr std::string_view kEditedAt = "2026-08-01T12:00:00.000Z";

// Holds a project folder with one document inside it and one beside it. key_ and ticket_file_ stay
// empty until the test has created its ticket; hash() and detail() are of use only after that.
class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest() : root_(dir_ / "project") {
    fs::create_directories(root_ / ".tarnwick/tickets");
    fs::create_directories(root_ / "docs");
    write_file(root_ / "docs/plan.md", "# Plan\n");
    write_file(dir_ / "outside.md", "# Elsewhere\n");
  }

  // Reads the file anew on each call, because every commit changes its text: a hash kept from
  // before a commit would no longer match the file when the next edit is committed.
  std::string hash() const { return content_hash(read_file(ticket_file_)); }

  // Commits a prepared write of the existing ticket the way the engine does.
  void commit(const model::TicketWrite& write) {
    // An ASSERT in a helper leaves only the helper, so the test itself goes on after a failed
    // commit. The first check guards the dereference in the second.
    ASSERT_TRUE(write.expected_hash.has_value());
    ASSERT_THAT(atomic_replace(write.path, write.text, *write.expected_hash), IsOk());
  }

  model::TicketDetail detail() {
    Result<model::TicketDetail> read = read_ticket_detail(root_, "TW", key_);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a failed read yields
    // a default detail instead.
    EXPECT_THAT(read, IsOk());
    return read.ok() ? *read : model::TicketDetail{};
  }

  // Must stay declared before root_, which the constructor builds from it: members are initialized
  // in declaration order.
  TempDir dir_;
  fs::path root_;
  std::string key_;
  fs::path ticket_file_;
  const ticket::Actor agent_ = ticket::Actor::agent("builder-1", "Builder");
};

TEST_F(EndToEndTest, AttachReferenceEditAndReadBack) {
  storage::NewTicket new_ticket;
  new_ticket.title = "Collect the trip's photos";
  const Result<model::TicketWrite> created = storage::prepare_new_ticket_as(root_, "TW", new_ticket, kEditedAt, agent_);
  ASSERT_THAT(created, IsOk());
  // A new ticket has no earlier text to match, so it is written with atomic_write and not through
  // commit().
  ASSERT_THAT(atomic_write("Saving ticket", created->path, created->text), IsOk());
  key_ = created->key;
  ticket_file_ = created->path;

  const std::string png = read_file(source_path("tests/testdata/attachments2/pixel.png"));
  const Result<PreparedAttachment> photo =
      prepare_attachment(root_, "TW", key_, png, "Beach Photo.png", hash(), kEditedAt, agent_);
  ASSERT_THAT(photo, IsOk());
  // The picture is already in the attachments folder at this point; the commit only adds its
  // record to the ticket file.
  commit(photo->write);

  write_file(dir_ / "Trip Notes.txt", "Day one: rain.\n");
  write_file(dir_ / "deploy.sh", "echo deploy\n");
  const Result<PreparedAttachment> notes =
      prepare_attachment_file(root_, "TW", key_, dir_ / "Trip Notes.txt", std::nullopt, hash(), kEditedAt, agent_);
  ASSERT_THAT(notes, IsOk());
  commit(notes->write);
  const Result<PreparedAttachment> script =
      prepare_attachment_file(root_, "TW", key_, dir_ / "deploy.sh", std::nullopt, hash(), kEditedAt, agent_);
  ASSERT_THAT(script, IsOk());
  commit(script->write);

  ticket::TicketEdit reference;
  // The spaces around the path are deliberate: the stored reference is expected without them.
  reference.add_reference = " docs/plan.md ";
  const Result<model::TicketWrite> referenced =
      prepare_ticket_edit_as(root_, "TW", key_, reference, hash(), kEditedAt, agent_);
  ASSERT_THAT(referenced, IsOk());
  commit(*referenced);
  ticket::TicketEdit outside;
  outside.add_reference = (dir_ / "outside.md").native();
  // This form takes no actor, unlike the _as form used for the first reference, so both ways of
  // editing are run.
  const Result<model::TicketWrite> outside_write = prepare_ticket_edit(root_, "TW", key_, outside, hash(), kEditedAt);
  ASSERT_THAT(outside_write, IsOk());
  commit(*outside_write);

  ticket::TicketEdit edit;
  edit.title = "Collect and sort the trip's photos";
  edit.status = ticket::Status::kInProgress;
  const Result<model::TicketWrite> edited = prepare_ticket_edit(root_, "TW", key_, edit, hash(), kEditedAt);
  ASSERT_THAT(edited, IsOk());
  commit(*edited);

  model::TicketDetail read = detail();
  ASSERT_TRUE(read.ticket.has_value());
  EXPECT_EQ(read.ticket->title, "Collect and sort the trip's photos");
  EXPECT_EQ(read.ticket->status, ticket::Status::kInProgress);
  // Records stand in the order they were committed, as each registration takes the end slot:
  // photo, notes, script.
  ASSERT_EQ(read.ticket->attachments.size(), 3u);
  EXPECT_EQ(read.ticket->attachments[0].file, "attachments/beach-photo.png");
  EXPECT_EQ(read.ticket->attachments[1].file, "attachments/trip-notes.txt");
  EXPECT_EQ(read.ticket->attachments[1].media_type, "text/plain");
  ASSERT_EQ(read.ticket->references.size(), 2u);
  EXPECT_EQ(read.ticket->references[0].path, "docs/plan.md");
  // The path is compared in canonical form, as the temporary folder may itself be reached through
  // a link.
  EXPECT_EQ(read.ticket->references[1].path, fs::canonical(dir_ / "outside.md").native());
  // Copied, because `read` is assigned again below and the id is compared once more after that.
  const std::string outside_id = read.ticket->references[1].id;
  EXPECT_THAT(read.missing_attachments, IsEmpty());
  EXPECT_THAT(read.orphan_attachments, IsEmpty());
  EXPECT_THAT(read.missing_references, IsEmpty());
  EXPECT_THAT(read.outside_references, ElementsAre(outside_id));
  // The script is accepted as an attachment yet listed as one that cannot be opened.
  EXPECT_THAT(read.unopenable_attachments, ElementsAre(script->attachment.id));

  // Files moved by hand.
  const fs::path folder = ticket_file_.parent_path() / "attachments";
  // The ticket file is not touched, so its records still name the old paths. The deleted picture
  // becomes a missing attachment; the renamed notes count twice, as a missing record and as an
  // orphan file.
  fs::remove(folder / "beach-photo.png");
  fs::rename(folder / "trip-notes.txt", folder / "notes-old.txt");
  fs::rename(root_ / "docs/plan.md", root_ / "docs/plan-old.md");
  read = detail();
  EXPECT_THAT(read.missing_attachments, ElementsAre(photo->attachment.id, notes->attachment.id));
  // 15 is the byte count of "Day one: rain.\n", newline included.
  EXPECT_THAT(read.orphan_attachments,
              ElementsAre(model::OrphanAttachment{"attachments/notes-old.txt", 15, "text/plain"}));
  EXPECT_THAT(read.missing_references, ElementsAre(read.ticket->references[0].id));
  EXPECT_THAT(read.outside_references, ElementsAre(outside_id));

  // The stray file is recorded again; it is no longer an orphan.
  const Result<PreparedAttachment> again =
      prepare_reattachment(root_, "TW", key_, "attachments/notes-old.txt", hash(), kEditedAt, agent_);
  ASSERT_THAT(again, IsOk());
  // The stored name does not start with "att_", so no id can be taken from it: the record gets a
  // new id and the file's present name, not "Trip Notes.txt".
  EXPECT_EQ(again->attachment.name, "notes-old.txt");
  commit(again->write);
  read = detail();
  EXPECT_THAT(read.orphan_attachments, IsEmpty());
  // A re-attachment is also registered at the end, so it follows the script's record and does not
  // take the place of the old notes record.
  EXPECT_EQ(read.ticket->attachments.back().file, "attachments/notes-old.txt");
}

}  // namespace
}  // namespace tarnwick::core::ticket_store
