/*
 * Exercises the folder and file checks against real folders, links and pipes in a temporary
 * directory. The fixture makes a ticket folder without an attachments folder, and each test that
 * needs one puts its own entry there: a folder, a link or a plain file. Results are checked by
 * error code and often by exact message, because several refusals share the code kPermissionDenied
 * and only the message tells which check answered.
 */
#include "core/attachments/attachment_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;

// A ticket folder <tmp>/.tarnwick/tickets/TW-1 with its ticket.md, and a
// folder beside the project that nothing may reach.
class AttachmentPathsTest : public ::testing::Test {
 protected:
  // The paths are built from dir_, and members are initialised in the order they are declared, so
  // dir_ has to stay declared first.
  AttachmentPathsTest()
      : ticket_folder_(dir_ / ".tarnwick/tickets/TW-1"),
        ticket_file_(ticket_folder_ / "ticket.md"),
        outside_(dir_ / "outside") {
    fs::create_directories(ticket_folder_);
    fs::create_directories(outside_);
    write_file(ticket_file_, "---\n---\n");
    write_file(outside_ / "secret.png", "\x89PNG\r\n\x1a\n"s);
  }

  // Gives only the path; nothing is created by asking for it.
  fs::path attachments() const { return ticket_folder_ / "attachments"; }

  TempDir dir_;
  fs::path ticket_folder_;
  fs::path ticket_file_;
  fs::path outside_;
};

TEST_F(AttachmentPathsTest, FolderIsFoundOrCreated) {
  EXPECT_THAT(attachments_folder(ticket_file_, false), HasCode(ErrorCode::kNotFound));
  EXPECT_THAT(attachments_folder(ticket_file_, false), HasMessage("This ticket has no attachments folder"));

  const Result<fs::path> created = attachments_folder(ticket_file_, true);
  ASSERT_THAT(created, IsOk());
  EXPECT_EQ(*created, fs::canonical(attachments()));
  EXPECT_TRUE(fs::is_directory(attachments()));
  // Once made, the folder is found without the create flag and resolves to the same canonical
  // path.
  EXPECT_EQ(*attachments_folder(ticket_file_, false), *created);

  // Missing parents are made too.
  const fs::path fresh = dir_ / ".tarnwick/tickets/TW-2/ticket.md";
  EXPECT_THAT(attachments_folder(fresh, true), IsOk());
  EXPECT_TRUE(fs::is_directory(fresh.parent_path() / "attachments"));
}

TEST_F(AttachmentPathsTest, FolderThatLeadsElsewhereIsRefused) {
  const char* kLeadsOutside = "This ticket's attachments folder leads outside the ticket";

  fs::create_directory_symlink(outside_, attachments());
  // Asking for creation must not change the outcome: the linked folder already exists, so nothing
  // is created and the parent comparison refuses it in both rounds.
  for (bool create : {false, true}) {
    const Result<fs::path> folder = attachments_folder(ticket_file_, create);
    EXPECT_THAT(folder, HasCode(ErrorCode::kPermissionDenied));
    ASSERT_THAT(folder, HasMessage(kLeadsOutside));
    EXPECT_FALSE(folder.error().recoverable());
  }
  // Every access through the folder is refused the same way.
  EXPECT_THAT(existing_attachment(ticket_file_, "attachments/secret.png"), HasMessage(kLeadsOutside));

  // A link to the ticket folder itself, or a file in the folder's place.
  fs::remove(attachments());
  // This link resolves to TW-1 itself, whose parent is the tickets folder and not TW-1, so the
  // parent comparison fails although nothing outside the ticket is reached.
  fs::create_directory_symlink(".", attachments());
  EXPECT_THAT(attachments_folder(ticket_file_, false), HasMessage(kLeadsOutside));
  fs::remove(attachments());
  // A plain file has the right parent, so here it is the directory test that refuses it, with the
  // same message.
  write_file(attachments(), "not a folder");
  EXPECT_THAT(attachments_folder(ticket_file_, false), HasMessage(kLeadsOutside));
  // With the create flag, making the folder fails on the file in its place before the parent is
  // compared, which gives an I/O error instead of a refusal.
  EXPECT_THAT(attachments_folder(ticket_file_, true), HasCode(ErrorCode::kIo));
}

TEST_F(AttachmentPathsTest, TicketWithoutFolder) {
  // A relative name without a folder part leaves parent_path() empty.
  const Result<fs::path> folder = attachments_folder("ticket.md", false);
  EXPECT_THAT(folder, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(folder, HasMessage("This ticket has no folder"));
}

TEST_F(AttachmentPathsTest, OnlyPlainFilesDirectlyInsideAreReached) {
  fs::create_directory(attachments());
  write_file(attachments() / "photo.png", "\x89PNG\r\n\x1a\n"s);
  write_file(attachments() / "weird name \xE2\x9C\x93.txt"s, "x");
  fs::create_directory(attachments() / "folder.png");
  write_file(attachments() / "folder.png" / "inner.png", "x");
  fs::create_symlink(outside_ / "secret.png", attachments() / "link-out.png");
  fs::create_symlink("photo.png", attachments() / "link-in.png");
  // Its target does not exist, but the link does, so the lookup reports a link and not a missing
  // file.
  fs::create_symlink(outside_ / "gone.png", attachments() / "dangling.png");
  ASSERT_EQ(::mkfifo((attachments() / "pipe.png").c_str(), 0600), 0);

  // kInternal marks the rows that must succeed. The row with \0 needs its s suffix, since a plain
  // literal would end at the NUL and name attachments/photo. The bytes C2 85 encode the control
  // character U+0085, which shows only once the name is decoded. link-in.png is refused although
  // its target lies in the same folder: links are judged as links, wherever they lead.
  const struct {
    std::string relative;
    ErrorCode code;  // kInternal: found
  } cases[] = {
      {"attachments/photo.png", ErrorCode::kInternal},
      {"attachments/weird name \xE2\x9C\x93.txt", ErrorCode::kInternal},
      // Not one plain name inside the folder.
      {"attachments/../ticket.md", ErrorCode::kPermissionDenied},
      {"attachments/folder.png/inner.png", ErrorCode::kPermissionDenied},
      {"attachments/", ErrorCode::kPermissionDenied},
      {"attachments/.", ErrorCode::kPermissionDenied},
      {"attachments/..", ErrorCode::kPermissionDenied},
      {"attachments", ErrorCode::kPermissionDenied},
      {"attachments//photo.png", ErrorCode::kPermissionDenied},
      {"attachments/..\\ticket.md", ErrorCode::kPermissionDenied},
      {"attachments\\photo.png", ErrorCode::kPermissionDenied},
      {"/etc/passwd", ErrorCode::kPermissionDenied},
      {"attachments//etc/passwd", ErrorCode::kPermissionDenied},
      {(attachments() / "photo.png").string(), ErrorCode::kPermissionDenied},
      {"photo.png", ErrorCode::kPermissionDenied},
      {"./attachments/photo.png", ErrorCode::kPermissionDenied},
      {"Attachments/photo.png", ErrorCode::kPermissionDenied},
      {"attachments/photo.png\n", ErrorCode::kPermissionDenied},
      {"attachments/photo\0.png"s, ErrorCode::kPermissionDenied},
      {"attachments/photo\xC2\x85.png", ErrorCode::kPermissionDenied},
      // Present but not a regular file.
      {"attachments/folder.png", ErrorCode::kPermissionDenied},
      {"attachments/link-out.png", ErrorCode::kPermissionDenied},
      {"attachments/link-in.png", ErrorCode::kPermissionDenied},
      {"attachments/dangling.png", ErrorCode::kPermissionDenied},
      {"attachments/pipe.png", ErrorCode::kPermissionDenied},
      // Gone.
      {"attachments/missing.png", ErrorCode::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const Result<fs::path> found = existing_attachment(ticket_file_, c.relative);
    if (c.code == ErrorCode::kInternal) {
      ASSERT_THAT(found, IsOk());
      // "attachments/" has 12 characters, so this leaves the bare file name.
      EXPECT_EQ(*found, fs::canonical(attachments()) / c.relative.substr(12));
      continue;
    }
    EXPECT_THAT(found, HasCode(c.code));
    // error() is read only from a failed result, so a wrongly accepted path is reported by the
    // check above. A missing file is recoverable, a refused path is not.
    if (!found.ok()) {
      EXPECT_EQ(found.error().recoverable(), c.code == ErrorCode::kNotFound);
    }
  }

  // Each message quotes the relative path as it was passed in, not the resolved one.
  EXPECT_THAT(existing_attachment(ticket_file_, "attachments/../ticket.md"),
              HasMessage("attachments/../ticket.md is not a file directly inside this ticket's attachments folder"));
  EXPECT_THAT(existing_attachment(ticket_file_, "attachments/link-out.png"),
              HasMessage("attachments/link-out.png is a link or a folder, not a file this ticket holds"));
  EXPECT_THAT(existing_attachment(ticket_file_, "attachments/missing.png"),
              HasMessage("attachments/missing.png is no longer in this ticket's attachments folder"));
}

// The folder is resolved before the file, so its absence is what gets reported, not the missing
// photo.png.
TEST_F(AttachmentPathsTest, MissingFolderIsNotFoundForAFile) {
  EXPECT_THAT(existing_attachment(ticket_file_, "attachments/photo.png"),
              HasMessage("This ticket has no attachments folder"));
}

}  // namespace
}  // namespace tarnwick::core::attachments
