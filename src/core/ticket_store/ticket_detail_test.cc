/*
 * Reads the detail of a ticket after changing the files around it, and compares the lists the
 * detail gives of missing, stray, outside and unopenable records. The project starts with the
 * fixture's own gaps, so some lists hold an entry before a test adds anything. A ticket that
 * cannot be parsed is still a successful read with a diagnostic, while a key that cannot be
 * resolved is an error.
 */
#include "core/ticket_store/ticket_detail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/ticket_store/ticket_store_test_support.h"
#include "support/utf8.h"
#include "testing/matchers.h"

namespace tarnwick::core::ticket_store {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::core::storage::content_hash;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Puts one entry of each kind into the attachments folder, so that the listing has to tell regular
// files from the rest.
TEST(TicketDetailTest, ListsWhatTheFolderSaysAboutTheRecords) {
  TestProject project;
  const fs::path folder = project.attachments("TW-1");
  // These 19 bytes, newline included, are the size expected below. It is written before
  // a-stray.png but listed after it.
  TestProject::write_file(folder / "stray.txt", "dropped in by hand\n");
  TestProject::write_file(folder / "a-stray.png", TestProject::fixture("pixel.png"));
  fs::create_directory(folder / "sub");
  // The listing does not go into subfolders, so this image must not appear as a stray file.
  TestProject::write_file(folder / "sub/inner.png", TestProject::fixture("pixel.png"));
  // Following the link would lead to a regular file and make it a stray one. The entry itself is
  // looked at, and that is a link.
  fs::create_symlink(folder / "photo.png", folder / "link.png");
  // Opening a pipe that has no writer would block, so the listing has to rule it out by its type.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  const Result<model::TicketDetail> detail = read_ticket_detail(project.root(), "TW", "TW-1");
  ASSERT_THAT(detail, IsOk());
  EXPECT_EQ(detail->key, "TW-1");
  EXPECT_EQ(detail->relative_path, ".tarnwick/tickets/TW-1/ticket.md");
  EXPECT_EQ(detail->content_hash, project.hash());
  EXPECT_EQ(detail->byte_length, project.text().size());
  EXPECT_EQ(detail->raw, project.text());
  EXPECT_FALSE(detail->raw_truncated);
  EXPECT_FALSE(detail->read_only);
  EXPECT_FALSE(detail->diagnostic.has_value());
  ASSERT_TRUE(detail->ticket.has_value());
  EXPECT_EQ(detail->ticket->title, "Show holiday photos");

  EXPECT_THAT(detail->missing_attachments, ElementsAre("att_00000002"));
  // In byte order; the subfolder, the link and the pipe are not files the
  // ticket holds.
  EXPECT_THAT(detail->orphan_attachments,
              ElementsAre(model::OrphanAttachment{"attachments/a-stray.png", 70, "image/png"},
                          model::OrphanAttachment{"attachments/stray.txt", 19, "text/plain"}));
  EXPECT_THAT(detail->missing_references, ElementsAre("ref_00000002"));
  EXPECT_THAT(detail->outside_references, IsEmpty());
  // This record is not among the missing ones: its file is there, and the name alone decides that
  // it is not opened.
  EXPECT_THAT(detail->unopenable_attachments, ElementsAre("att_00000003"));
}

// The outside folder holds a photo.png, which would satisfy a record, and a loot.txt, which would
// count as stray. If the link were followed, both lists would differ.
TEST(TicketDetailTest, AttachmentsFolderLinkedOutsideHoldsNoFiles) {
  TestProject project;
  const fs::path outside = project.dir() / "elsewhere";
  TestProject::write_file(outside / "photo.png", TestProject::fixture("pixel.png"));
  TestProject::write_file(outside / "loot.txt", "not this ticket's\n");
  // The real folder has to go first, as the link takes its name.
  fs::remove_all(project.attachments("TW-1"));
  fs::create_directory_symlink(outside, project.attachments("TW-1"));

  const Result<model::TicketDetail> detail = read_ticket_detail(project.root(), "TW", "TW-1");
  ASSERT_THAT(detail, IsOk());
  EXPECT_THAT(detail->missing_attachments, ElementsAre("att_00000001", "att_00000002", "att_00000003"));
  EXPECT_THAT(detail->orphan_attachments, IsEmpty());
}

TEST(TicketDetailTest, ReferencesLeavingTheProjectAreOutside) {
  TestProject project;
  // dir() is the parent of root(), so this file lies beside the project.
  const fs::path outside = project.dir() / "outside.md";
  TestProject::write_file(outside, "# Outside\n");
  fs::remove(project.root() / "docs/plan.md");
  // The stored path stays docs/plan.md, and only the place it leads to changes.
  fs::create_symlink(outside, project.root() / "docs/plan.md");

  const Result<model::TicketDetail> detail = read_ticket_detail(project.root(), "TW", "TW-1");
  ASSERT_THAT(detail, IsOk());
  // The link resolves to a file, so it is not missing, but it leads outside.
  EXPECT_THAT(detail->missing_references, ElementsAre("ref_00000002"));
  EXPECT_THAT(detail->outside_references, ElementsAre("ref_00000001"));
}

// The text must exceed 262,144 bytes, still parse as a ticket, and have a character lying across
// the limit.
TEST(TicketDetailTest, LongTextIsCutOnACharacterBoundary) {
  TestProject project;
  std::string text = project.text();
  const std::string anchor = "Photos and notes of the trip.\n";
  // The filler mixes characters of one, two and three bytes, which gives the limit a character to
  // fall into.
  std::string filler;
  while (text.size() + filler.size() < 300'000) filler += "Grüße aus Tromsø \xE2\x9C\x88 ";
  // The filler goes into the body after the anchor line, so the front matter stays intact and the
  // ticket still parses.
  text.insert(text.find(anchor) + anchor.size(), filler + "\n");
  // Shift the text until the limit falls inside a character.
  while ((static_cast<unsigned char>(text[kDetailRawLimit]) & 0xC0) != 0x80) text.insert(text.find(anchor), "a");
  TestProject::write_file(project.ticket_file("TW-1"), text);

  const Result<model::TicketDetail> detail = read_ticket_detail(project.root(), "TW", "TW-1");
  ASSERT_THAT(detail, IsOk());
  ASSERT_TRUE(detail->ticket.has_value());
  EXPECT_TRUE(detail->raw_truncated);
  EXPECT_LE(detail->raw.size(), kDetailRawLimit);
  // Strictly less, because the limit falls inside a character and its first bytes have to go as
  // well.
  EXPECT_LT(detail->raw.size(), kDetailRawLimit);
  // A UTF-8 character has at most four bytes, so the cut moves back by three at most. With the
  // limit on the third byte of a three-byte character, 262,142 bytes remain.
  EXPECT_GT(detail->raw.size(), kDetailRawLimit - 4);
  EXPECT_TRUE(support::is_valid_utf8(detail->raw));
  EXPECT_EQ(detail->raw, text.substr(0, detail->raw.size()));
  // The length is that of the whole file, not of the shortened text.
  EXPECT_EQ(detail->byte_length, text.size());
}

TEST(TicketDetailTest, UnparsedTicketHasItsDiagnosticAndNoLists) {
  struct Case {
    std::string name;
    std::string key;
    std::string text;
    std::optional<std::string_view> project_key;
    ErrorCode code;
    bool read_only;
  };
  std::string newer = TestProject::fixture("ticket.md");
  // Only the version digit changes, so the version is what makes this text unreadable.
  newer.replace(newer.find("tarnwick.ticket/v1"), 18, "tarnwick.ticket/v9");
  // Only the newer format makes the detail read-only. The other two leave the user free to repair
  // the file.
  const Case cases[] = {
      {"newer format", "TW-1", newer, "TW", ErrorCode::kUnsupportedVersion, true},
      {"not a ticket", "TW-1", "no front matter here\n", "TW", ErrorCode::kParseFailed, false},
      {"another project's folder", "XY-1", TestProject::fixture("ticket.md"), "TW", ErrorCode::kParseFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProject project;
    // For TW-1 this replaces the ticket the project came with, while XY-1 gets a folder of its
    // own.
    project.add_ticket(c.key, c.text);
    const Result<model::TicketDetail> detail = read_ticket_detail(project.root(), c.project_key, c.key);
    ASSERT_THAT(detail, IsOk());
    EXPECT_FALSE(detail->ticket.has_value());
    ASSERT_TRUE(detail->diagnostic.has_value());
    EXPECT_EQ(detail->diagnostic->code, c.code);
    EXPECT_EQ(detail->read_only, c.read_only);
    // The text is filled in before the parse is looked at, so the user can see what did not parse.
    EXPECT_EQ(detail->raw, c.text);
    EXPECT_THAT(detail->missing_attachments, IsEmpty());
    // In the TW-1 cases photo.png and run.command are still in the folder, and with no records to
    // name them they would be listed as stray. The list is empty because the folder is not looked
    // at without a parsed ticket.
    EXPECT_THAT(detail->orphan_attachments, IsEmpty());
    EXPECT_THAT(detail->missing_references, IsEmpty());
    EXPECT_THAT(detail->outside_references, IsEmpty());
    EXPECT_THAT(detail->unopenable_attachments, IsEmpty());
  }
}

// Resolving the key fails before the lock is taken or a file read, so this is an error and not a
// detail with a diagnostic.
TEST(TicketDetailTest, UnknownTicketIsRefusedByResolving) {
  TestProject project;
  const Result<model::TicketDetail> detail = read_ticket_detail(project.root(), "TW", "TW-9");
  EXPECT_THAT(detail, HasCode(ErrorCode::kTicketNotFound));
  EXPECT_THAT(detail, HasContext("ticketKey", "TW-9"));
}

}  // namespace
}  // namespace tarnwick::core::ticket_store
