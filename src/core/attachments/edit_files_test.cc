/*
 * Runs resolve_edit_files on real files in a temporary folder and checks its three outcomes: no
 * edit, a rewritten copy, or a refusal with a code and a message. The fixture lays out a small
 * project before a test body starts, and the tests add links, folders or a pipe to it before they
 * call. Edits that only carry a reference go through resolve_reference, while restores start from
 * restore_of. The last test stands outside the fixture because its project root must not exist.
 */
#include "core/attachments/edit_files.h"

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
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::source_path;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;

// <tmp>/project with ticket TW-1, whose attachments folder holds photo.png,
// and docs/spec.md; settling looks at files only, so ticket.md is a stub.
class EditFilesTest : public ::testing::Test {
 protected:
  // root_ is built from dir_ and ticket_file_ from root_, so the three members must stay declared
  // in that order.
  EditFilesTest() : root_(dir_ / "project"), ticket_file_(root_ / ".tarnwick/tickets/TW-1/ticket.md") {
    // Creating the attachments folder also creates TW-1 above it, where the stub ticket.md goes
    // next.
    fs::create_directories(folder());
    write_file(ticket_file_, "stub\n");
    // The bytes are a real PNG because the kind is judged from the content as well as the name.
    write_file(folder() / "photo.png", png());
    fs::create_directories(root_ / "docs");
    write_file(root_ / "docs/spec.md", "# Spec\n");
  }

  static std::string png() { return read_file(source_path("tests/testdata/attachments2/pixel.png")); }
  fs::path folder() const { return ticket_file_.parent_path() / "attachments"; }

  // Only the stored file and the preceding record vary. The shown name differs from photo.png on
  // purpose, so a check can tell which of the two names a record or a message uses.
  static ticket::AttachmentRestore restore_of(std::string file, std::optional<std::string> after) {
    return ticket::AttachmentRestore{"att_0badcafe",
                                     std::move(file),
                                     "Holiday photo.png",
                                     "2026-07-21T09:00:00.000Z",
                                     ticket::Actor::agent("builder-1", "Builder"),
                                     std::move(after)};
  }

  // Sets nothing but the reference, so a failure can't come from a restore.
  Result<std::optional<ticket::TicketEdit>> resolve_reference(const std::string& path) const {
    ticket::TicketEdit edit;
    edit.add_reference = path;
    return resolve_edit_files(root_, ticket_file_, edit);
  }

  TempDir dir_;
  fs::path root_;
  fs::path ticket_file_;
};

TEST_F(EditFilesTest, EditNamingNoFileIsAppliedAsGiven) {
  ticket::TicketEdit edit;
  edit.title = "New title";
  // A removal names a record by its id, not a file, so it needs no look at the disk. The stub
  // holds no such record, and the call still succeeds.
  edit.remove_attachment = "att_00000001";
  const Result<std::optional<ticket::TicketEdit>> settled = resolve_edit_files(root_, ticket_file_, edit);
  ASSERT_THAT(settled, IsOk());
  // An empty optional inside a successful result tells the caller to apply the edit it already
  // has.
  EXPECT_FALSE(settled->has_value());
}

TEST_F(EditFilesTest, RestoreBecomesARegistrationWithTheFileAsItIsNow) {
  struct Case {
    std::optional<std::string> after;
    ticket::RecordSlot slot;
  };
  // A named record puts the attachment after it; without one it goes first. Neither row expects
  // the end slot, which the edit's earlier registration carries, so a leftover slot would show.
  const Case cases[] = {
      {"att_00000001", ticket::RecordSlot::after("att_00000001")},
      {std::nullopt, ticket::RecordSlot::start()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after.value_or("first"));
    ticket::TicketEdit edit;
    edit.title = "Kept";
    edit.restore_attachment = restore_of("attachments/photo.png", c.after);
    // A registration the edit carried is replaced by the restored record.
    edit.attachment_registration =
        ticket::AttachmentRegistration{ticket::Attachment{}, ticket::RecordSlot::end(), true};
    // Taken before the call, so the comparison below would reveal a change to the caller's edit.
    const ticket::TicketEdit given = edit;

    const Result<std::optional<ticket::TicketEdit>> settled = resolve_edit_files(root_, ticket_file_, edit);
    ASSERT_THAT(settled, IsOk());
    // Must stop the test on failure, because the next line dereferences both the result and the
    // optional in it.
    ASSERT_TRUE(settled->has_value());
    const ticket::TicketEdit& copy = **settled;
    EXPECT_EQ(edit, given);
    EXPECT_FALSE(copy.restore_attachment.has_value());
    EXPECT_EQ(copy.title, "Kept");
    ASSERT_TRUE(copy.attachment_registration.has_value());
    // The media type and size come from the file on disk; the other five values come from the
    // restore record.
    const ticket::Attachment expected{"att_0badcafe",
                                      "attachments/photo.png",
                                      "Holiday photo.png",
                                      "image/png",
                                      png().size(),
                                      "2026-07-21T09:00:00.000Z",
                                      ticket::Actor::agent("builder-1", "Builder")};
    EXPECT_EQ(copy.attachment_registration->attachment, expected);
    EXPECT_EQ(copy.attachment_registration->slot, c.slot);
    // The earlier registration had this flag set to true, so false shows that the record was
    // replaced whole and not merged.
    EXPECT_FALSE(copy.attachment_registration->reattachment);
  }
}

TEST_F(EditFilesTest, RestoreOfAFileThatIsNoLongerFitIsRefused) {
  // PDF bytes under a .png name: the extension alone would pass, so this refusal depends on
  // reading the content.
  write_file(folder() / "report.png", read_file(source_path("tests/testdata/attachments2/report.pdf")));
  // The target is an acceptable image in the same folder, so the refusal can only come from
  // link.png being a link.
  fs::create_symlink(folder() / "photo.png", folder() / "link.png");
  fs::create_directory(folder() / "sub");
  fs::create_directory(folder() / "album.png");
  fs::create_symlink("/etc/hostname", folder() / "outside.png");
  // A blocking open of a pipe without a writer would hang the test. The assertion stops early if
  // the pipe can't be made, since its row would then test a missing file.
  ASSERT_EQ(::mkfifo((folder() / "pipe.png").c_str(), 0600), 0);
  struct Case {
    std::string file;
    ErrorCode code;
    std::string message;
  };
  // The written form is judged before the disk: sub/x.png doesn't exist, yet it is refused for its
  // form and not as missing. In "attachments//etc/hostname", what follows "attachments/" is
  // "/etc/hostname", and joining an absolute path to a folder with std::filesystem discards the
  // folder, so that form must be refused too.
  const Case cases[] = {
      {"attachments/gone.png", ErrorCode::kNotFound,
       "attachments/gone.png is no longer in this ticket's attachments folder"},
      {"attachments/report.png", ErrorCode::kUnsupportedMediaType,
       "Holiday photo.png can’t be attached. Only images, text files and videos are supported."},
      {"../ticket.md", ErrorCode::kPermissionDenied,
       "../ticket.md is not a file directly inside this ticket's attachments folder"},
      {"attachments/../ticket.md", ErrorCode::kPermissionDenied,
       "attachments/../ticket.md is not a file directly inside this ticket's attachments folder"},
      {"attachments/sub/x.png", ErrorCode::kPermissionDenied,
       "attachments/sub/x.png is not a file directly inside this ticket's attachments folder"},
      {"attachments/link.png", ErrorCode::kPermissionDenied,
       "attachments/link.png is a link or a folder, not a file this ticket holds"},
      {"attachments/sub", ErrorCode::kPermissionDenied,
       "attachments/sub is a link or a folder, not a file this ticket holds"},
      {"attachments/album.png", ErrorCode::kPermissionDenied,
       "attachments/album.png is a link or a folder, not a file this ticket holds"},
      {"attachments/outside.png", ErrorCode::kPermissionDenied,
       "attachments/outside.png is a link or a folder, not a file this ticket holds"},
      {"/etc/hostname", ErrorCode::kPermissionDenied,
       "/etc/hostname is not a file directly inside this ticket's attachments folder"},
      {"attachments//etc/hostname", ErrorCode::kPermissionDenied,
       "attachments//etc/hostname is not a file directly inside this ticket's attachments folder"},
      {"attachments/pipe.png", ErrorCode::kPermissionDenied,
       "attachments/pipe.png is a link or a folder, not a file this ticket holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ticket::TicketEdit edit;
    edit.restore_attachment = restore_of(c.file, std::nullopt);
    // The restore is resolved first: a reference that would fail is not
    // looked at.
    edit.add_reference = "docs/missing.md";
    const Result<std::optional<ticket::TicketEdit>> settled = resolve_edit_files(root_, ticket_file_, edit);
    EXPECT_THAT(settled, HasCode(c.code));
    // The missing reference would also give kNotFound, as gone.png does, so for that row only the
    // message shows which of the two was refused.
    EXPECT_THAT(settled, HasMessage(c.message));
  }
}

TEST_F(EditFilesTest, ReferenceIsStoredRelativeInsideAndCanonicalOutside) {
  const fs::path outside = dir_ / "notes/outside.md";
  fs::create_directories(outside.parent_path());
  write_file(outside, "# Outside\n");
  // Lies inside the project by name but outside by target; the target decides how it is stored.
  fs::create_symlink(outside, root_ / "docs/linked.md");
  // A root given through a link still finds its own files inside.
  fs::create_directory_symlink(root_, dir_ / "project-link");
  // The temporary folder may itself be reached through a link, as /var is on macOS, so the
  // expected path has to be canonical as well.
  const std::string canonical_outside = fs::canonical(outside).native();

  struct Case {
    std::string typed;
    std::string stored;
  };
  // White space around the typed path is dropped, then links and dot segments are resolved before
  // the root is taken off. For example, project-link/docs/spec.md resolves to project/docs/spec.md
  // and is stored as docs/spec.md.
  const Case cases[] = {
      {" docs/spec.md\t", "docs/spec.md"},
      {"./docs/../docs/spec.md", "docs/spec.md"},
      {(root_ / "docs/spec.md").native(), "docs/spec.md"},
      {(dir_ / "project-link/docs/spec.md").native(), "docs/spec.md"},
      {outside.native(), canonical_outside},
      {"docs/linked.md", canonical_outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Result<std::optional<ticket::TicketEdit>> settled = resolve_reference(c.typed);
    ASSERT_THAT(settled, IsOk());
    ASSERT_TRUE(settled->has_value());
    EXPECT_EQ((*settled)->add_reference, c.stored);
    // A reference alone must not bring an attachment registration into the copy.
    EXPECT_FALSE((*settled)->attachment_registration.has_value());
  }
}

TEST_F(EditFilesTest, ReferenceRefusals) {
  // The byte 0xFF never occurs in UTF-8. The file is really created, so its refusal is about the
  // name and not about a missing file.
  fs::create_directories(root_ / "docs/\xFF");
  write_file(root_ / "docs/\xFF/odd.md", "bytes\n");
  struct Case {
    std::string typed;
    ErrorCode code;
    std::string message;
  };
  // Messages show the trimmed path: two spaces trim to nothing, which names the root folder
  // itself, so that message starts with a space. A path below the regular file spec.md is a read
  // failure rather than a missing file. The NUL case passes its length, 12 + 1 + 4 = 17, because a
  // plain C string would end at the NUL.
  const Case cases[] = {
      {" docs/missing.md ", ErrorCode::kNotFound, "docs/missing.md does not exist"},
      {"docs", ErrorCode::kParseFailed, "docs is a folder; a reference names a file"},
      {"  ", ErrorCode::kParseFailed, " is a folder; a reference names a file"},
      {"docs/\xFF/odd.md", ErrorCode::kParseFailed, "docs/\xFF/odd.md is not a path Tarnwick can store as text"},
      {"docs/spec.md/inner", ErrorCode::kIo, ""},
      // Never cut short at the NUL to name docs/spec.md.
      {std::string("docs/spec.md\0.txt", 17), ErrorCode::kIo, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Result<std::optional<ticket::TicketEdit>> settled = resolve_reference(c.typed);
    EXPECT_THAT(settled, HasCode(c.code));
    // The I/O rows check only the code, since their text includes the system's own wording.
    if (!c.message.empty()) {
      EXPECT_THAT(settled, HasMessage(c.message));
    }
  }
  // Only the fixed start is compared; the path and the system's text follow it.
  EXPECT_THAT(resolve_reference("docs/spec.md/inner").error().message(),
              ::testing::StartsWith("Reading a referenced file failed for "));
}

TEST(SettleRootTest, RootThatCannotBeResolvedIsAnIoError) {
  TempDir dir;
  write_file(dir / "outside.md", "# Outside\n");
  ticket::TicketEdit edit;
  // This file exists and its path is absolute, so the missing root is the only thing that can
  // fail.
  edit.add_reference = (dir / "outside.md").native();
  const Result<std::optional<ticket::TicketEdit>> settled =
      resolve_edit_files(dir / "no-such-project", dir / "no-such-project/.tarnwick/tickets/TW-1/ticket.md", edit);
  EXPECT_THAT(settled, HasCode(ErrorCode::kIo));
  EXPECT_THAT(settled.error().message(), ::testing::StartsWith("Canonicalizing project folder failed for "));
}

}  // namespace
}  // namespace tarnwick::core::attachments
