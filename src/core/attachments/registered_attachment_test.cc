#include "core/attachments/registered_attachment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;

std::string attachment_record(const std::string& id, const std::string& file) {
  return "<!-- tarnwick:attachment\nid: " + id + "\nfile: " + file +
         "\nname: Photo.png\nmedia_type: image/png\nsize: 8\nadded_at: 2026-07-21T09:00:00.000Z\n"
         "added_by:\n  type: human\n  id: local\n-->\n[Photo.png](./" +
         file + ")\n<!-- /tarnwick:attachment -->\n";
}

std::string ticket_text(const std::string& key, const std::string& records) {
  return "---\nformat: tarnwick.ticket/v1\nid: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\nkey: " + key +
         "\ntitle: Photos\nstatus: todo\npriority: none\ncreated_at: 2026-07-20T08:00:00.000Z\n"
         "updated_at: 2026-07-20T08:00:00.000Z\n---\nSee the photo.\n\n## Attachments\n\n" +
         records;
}

// A project at <tmp>/project with ticket TW-1 (photo.png registered twice
// over, gone.png registered but deleted, stray.png not registered), TW-2
// whose file does not parse, and XY-1 of another project.
class RegisteredAttachmentTest : public ::testing::Test {
 protected:
  RegisteredAttachmentTest() : root_(dir_ / "project") {
    add_ticket("TW-1", ticket_text("TW-1", attachment_record("att_00000001", "attachments/photo.png") + "\n" +
                                               attachment_record("att_00000002", "attachments/gone.png") + "\n" +
                                               attachment_record("att_00000003", "attachments/photo.png")));
    write_file(tickets() / "TW-1/attachments/stray.png", kPng);
    add_ticket("TW-2", "not a ticket\n");
    add_ticket("XY-1", ticket_text("XY-1", attachment_record("att_00000001", "attachments/photo.png")));
  }

  void add_ticket(const std::string& key, const std::string& text) {
    fs::create_directories(tickets() / key / "attachments");
    write_file(tickets() / key / "ticket.md", text);
    write_file(tickets() / key / "attachments/photo.png", kPng);
  }

  fs::path tickets() const { return root_ / ".tarnwick/tickets"; }

  const std::string kPng = "\x89PNG\r\n\x1a\n"s;
  TempDir dir_;
  fs::path root_;
};

TEST_F(RegisteredAttachmentTest, FindsTheFirstRecordNamingTheFile) {
  const Result<RegisteredAttachment> found = registered_attachment(root_, "TW", "TW-1", "attachments/photo.png");
  ASSERT_THAT(found, IsOk());
  EXPECT_EQ(found->path, fs::canonical(tickets() / "TW-1/attachments/photo.png"));
  EXPECT_EQ(found->attachment.id, "att_00000001");
  EXPECT_EQ(found->attachment.media_type, "image/png");

  // Without a project key any folder reads as its own ticket.
  EXPECT_THAT(registered_attachment(root_, std::nullopt, "XY-1", "attachments/photo.png"), IsOk());
}

TEST_F(RegisteredAttachmentTest, RefusesWhatIsNotServed) {
  EXPECT_THAT(registered_attachment(root_, "TW", "TW-1", "attachments/stray.png"),
              HasMessage("attachments/stray.png is not registered in TW-1"));
  EXPECT_THAT(registered_attachment(root_, "TW", "TW-1", "attachments/gone.png"),
              HasMessage("attachments/gone.png is no longer in this ticket's attachments folder"));
  EXPECT_THAT(registered_attachment(root_, "TW", "TW-1", "attachments/../ticket.md"),
              HasCode(ErrorCode::kPermissionDenied));
  // The refusal of resolving the ticket passes through as it is.
  const Result<RegisteredAttachment> unknown = registered_attachment(root_, "TW", "TW-9", "attachments/photo.png");
  EXPECT_THAT(unknown, HasCode(ErrorCode::kTicketNotFound));
  EXPECT_THAT(unknown, HasContext("ticketKey", "TW-9"));
  EXPECT_THAT(unknown.error().message(), ::testing::StartsWith("Ticket TW-9 is not available: "));

  const Result<RegisteredAttachment> unreadable = registered_attachment(root_, "TW", "TW-2", "attachments/photo.png");
  EXPECT_THAT(unreadable, HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(unreadable.error().message(),
              ::testing::StartsWith("TW-2 cannot be read, so none of its attachments are served: "));

  const Result<RegisteredAttachment> foreign = registered_attachment(root_, "TW", "XY-1", "attachments/photo.png");
  EXPECT_THAT(foreign, HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(foreign.error().message(),
              ::testing::StartsWith("XY-1 cannot be read, so none of its attachments are served: XY-1 is a ticket of "
                                    "project XY"));
}

TEST_F(RegisteredAttachmentTest, TicketFolderLinkedOutsideIsRefused) {
  const fs::path elsewhere = dir_ / "elsewhere/TW-3";
  fs::create_directories(elsewhere / "attachments");
  write_file(elsewhere / "ticket.md", ticket_text("TW-3", attachment_record("att_00000001", "attachments/photo.png")));
  write_file(elsewhere / "attachments/photo.png", kPng);
  fs::create_directory_symlink(elsewhere, tickets() / "TW-3");
  const Result<RegisteredAttachment> found = registered_attachment(root_, "TW", "TW-3", "attachments/photo.png");
  EXPECT_THAT(found, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(found, HasContext("ticketKey", "TW-3"));
}

}  // namespace
}  // namespace tarnwick::core::attachments
