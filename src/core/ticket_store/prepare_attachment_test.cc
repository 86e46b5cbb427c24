/*
 * Exercises three ways of preparing an attachment (from bytes, from a file on disk, from a file
 * already in the ticket's folder) against real folders. The StoreTest cases work on ticket TW-1 of
 * a test project, then compare the returned record and pending ticket write with what is really in
 * the attachments folder. Success puts the bytes on disk while ticket.md keeps its old text,
 * because the ticket change is only handed back; a refusal leaves both as they were. Failures
 * part-way through a store are provoked with a racing file system, a fault-injecting one and a
 * tiny tmpfs volume.
 */
#include "core/ticket_store/prepare_attachment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/attachments/file_names.h"
#include "core/attachments/limits.h"
#include "core/storage/atomic_write.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/ticket/document.h"
#include "core/ticket_store/ticket_store_test_support.h"
#include "testing/matchers.h"

namespace tarnwick::core::ticket_store {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::core::attachments::kMaxAttachmentBytes;
using ::tarnwick::core::attachments::markdown_link;
using ::tarnwick::core::storage::content_hash;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

// Handed in as the current time, so added_at can be compared exactly instead of depending on the
// clock.
constexpr std::string_view kWrittenAt = "2026-08-01T12:00:00.000Z";
// An agent rather than the local actor: the added_by check would fail if the store recorded a
// default actor instead of the one passed in.
const ticket::Actor kScout = ticket::Actor::agent("scout-7", "Scout");

// Hidden files are listed too, so a forgotten temporary file makes the exact comparisons fail. The
// iteration order is unspecified, which is why callers expecting several names use
// UnorderedElementsAre.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
  return names;
}

// Passes every call to the real file system, but lets another writer store
// `name` in the same folder just before the move under that name.
class RacingFileSystem final : public storage::FileSystem {
 public:
  explicit RacingFileSystem(std::string bytes) : bytes_(std::move(bytes)) {}

  // The rival file is written first, so the real call finds the name taken and has to fail. This
  // happens on every call, so a second try under another name would collide as well.
  std::error_code rename_no_replace(const fs::path& from, const fs::path& to) override {
    TestProject::write_file(to, bytes_);
    return base_.rename_no_replace(from, to);
  }
  // The remaining overrides only forward, with out-parameters and error codes untouched, so
  // everything up to the final move is real work on disk. A new operation on the interface needs
  // its forwarder here too.
  std::error_code create_new_file(const fs::path& p, mode_t m, int* fd) override {
    return base_.create_new_file(p, m, fd);
  }
  std::error_code write_some(int fd, std::string_view b, size_t* w) override { return base_.write_some(fd, b, w); }
  std::error_code sync(int fd) override { return base_.sync(fd); }
  std::error_code set_mode(int fd, mode_t m) override { return base_.set_mode(fd, m); }
  std::error_code close(int fd) override { return base_.close(fd); }
  std::error_code open_directory(const fs::path& p, int* fd) override { return base_.open_directory(p, fd); }
  std::error_code mode_of(const fs::path& p, mode_t* m) override { return base_.mode_of(p, m); }
  std::error_code rename(const fs::path& a, const fs::path& b) override { return base_.rename(a, b); }
  std::error_code exchange(const fs::path& a, const fs::path& b) override { return base_.exchange(a, b); }
  std::error_code make_directory(const fs::path& p, mode_t m) override { return base_.make_directory(p, m); }
  std::error_code list_directory(const fs::path& p, std::vector<storage::DirectoryEntry>* e) override {
    return base_.list_directory(p, e);
  }
  std::error_code lock_folder(const fs::path& p, int* fd) override { return base_.lock_folder(p, fd); }
  std::error_code remove(const fs::path& p) override { return base_.remove(p); }
  std::error_code read_file(const fs::path& p, std::string* b) override { return base_.read_file(p, b); }

 private:
  // Refers to the system file system without owning it.
  storage::FileSystem& base_ = storage::system_file_system();
  // An owned copy, since the write that uses it happens long after the constructor has returned.
  std::string bytes_;
};

// GoogleTest builds a new fixture object for each TEST_F, so project_ is constructed afresh and a
// test may delete or replace the attachments folder. The helpers pass the project's current hash,
// so they never trip the stale-hash refusal; tests that need another hash or file system call
// prepare_attachment directly.
class StoreTest : public ::testing::Test {
 protected:
  fs::path folder() const { return project_.attachments("TW-1"); }
  std::string png() const { return TestProject::fixture("pixel.png"); }

  Result<PreparedAttachment> attach(std::string_view bytes, std::string_view name) {
    return prepare_attachment(project_.root(), "TW", "TW-1", bytes, name, project_.hash(), kWrittenAt, kScout);
  }
  // Without a name, the attachment is named after the last component of the source path.
  Result<PreparedAttachment> attach_file(const fs::path& source, std::optional<std::string_view> name = std::nullopt) {
    return prepare_attachment_file(project_.root(), "TW", "TW-1", source, name, project_.hash(), kWrittenAt, kScout);
  }
  // The path is relative to the ticket's folder and not to the attachments folder, so it starts
  // with "attachments/".
  Result<PreparedAttachment> reattach(std::string_view relative_path) {
    return prepare_reattachment(project_.root(), "TW", "TW-1", relative_path, project_.hash(), kWrittenAt, kScout);
  }

  TestProject project_;
};

TEST_F(StoreTest, BytesAreStoredUnderTheSanitizedNameAndRegisteredLast) {
  const std::string before = project_.text();
  // Only the part after the last backslash counts as the name, even where backslash is no path
  // separator. The record keeps that part as given, while the stored file name is lower-cased with
  // spaces turned into hyphens; the inner dots of 10.00.00 stay.
  const Result<PreparedAttachment> prepared = attach(png(), "C:\\Users\\sam\\Screen Shot 2024-05-01 at 10.00.00.PNG");
  ASSERT_THAT(prepared, IsOk());
  const ticket::Attachment& record = prepared->attachment;
  // The id is generated, so only its shape can be checked, and later expectations build on
  // record.id.
  EXPECT_THAT(record.id, MatchesRegex("att_[0-9a-f]{8}"));
  EXPECT_EQ(record.file, "attachments/screen-shot-2024-05-01-at-10.00.00.png");
  EXPECT_EQ(record.name, "Screen Shot 2024-05-01 at 10.00.00.PNG");
  EXPECT_EQ(record.media_type, "image/png");
  EXPECT_EQ(record.size, png().size());
  EXPECT_EQ(record.added_at, kWrittenAt);
  EXPECT_EQ(record.added_by, kScout);
  EXPECT_EQ(prepared->markdown_link, markdown_link(record));
  EXPECT_EQ(read_file(folder() / "screen-shot-2024-05-01-at-10.00.00.png"), png());

  // The ticket itself is only prepared, with the record placed last.
  EXPECT_EQ(project_.text(), before);
  // The write carries the hash of the text it was built from, which lets the commit notice a
  // ticket changed in the meantime.
  EXPECT_EQ(prepared->write.expected_hash, project_.hash());
  // The new text is parsed back instead of compared as a string, which proves that the record
  // survives a round trip through the file format.
  const error::Checked<ticket::TicketDocument> parsed = ticket::TicketDocument::parse(prepared->write.text, "TW-1");
  ASSERT_TRUE(parsed.ok());
  // Three records from the fixture plus the new one. An ASSERT, because back() on an empty list
  // would be undefined behaviour.
  ASSERT_EQ(parsed->ticket.attachments.size(), 4u);
  EXPECT_EQ(parsed->ticket.attachments.back(), record);
  // The old value is nullopt because the record did not exist before, and the new value is the
  // display name, not the stored file name.
  EXPECT_EQ(prepared->write.changes.back(),
            (ticket::FieldChange{"attachments." + record.id + ".added", std::nullopt, record.name}));
  // No temporary file is left beside it.
  EXPECT_THAT(names_in(folder()),
              UnorderedElementsAre("photo.png", "run.command", "screen-shot-2024-05-01-at-10.00.00.png"));
}

TEST_F(StoreTest, MissingAttachmentsFolderIsCreated) {
  // Removes the fixture's files along with the folder, so the listing below holds the new file
  // alone.
  fs::remove_all(folder());
  ASSERT_THAT(attach("plain words\n", "Notes.md"), IsOk());
  EXPECT_THAT(names_in(folder()), ElementsAre("notes.md"));
}

TEST_F(StoreTest, RefusalsWriteNothing) {
  // One byte past the limit. Rounded to one decimal this still reads 10.0 MB in the expected
  // message.
  const std::string big(kMaxAttachmentBytes + 1, 'a');
  struct Case {
    std::string name;
    std::string bytes;
    std::string file_name;
    std::string expected_hash;
    ErrorCode code;
    std::string message;
  };
  // The hashes are taken before stray.png is written, which is fine because they cover the
  // ticket's text and not its folder. Stray.PNG clashes only after its name is sanitized to
  // stray.png, so the message shows the stored name.
  const Case cases[] = {
      {"over the limit", big, "big.txt", project_.hash(), ErrorCode::kTooLarge,
       "big.txt is 10.0 MB. Attachments can be up to 10 MB."},
      {"of no supported kind", TestProject::fixture("report.pdf"), "report.pdf", project_.hash(),
       ErrorCode::kUnsupportedMediaType,
       "report.pdf can’t be attached. Only images, text files and videos are supported."},
      // A stray file no record names.
      {"name taken", png(), "Stray.PNG", project_.hash(), ErrorCode::kConflict,
       "attachments/stray.png already exists in this ticket's attachments folder"},
      {"stale hash", png(), "new.png", "stale", ErrorCode::kConflict,
       "TW-1 changed on disk. Your version was not written over it."},
  };
  TestProject::write_file(folder() / "stray.png", "stray bytes\n");
  const std::string before = project_.text();
  // The cases share one project, so the state is checked after each one; otherwise a file left by
  // one refusal would be blamed on a later case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PreparedAttachment> prepared =
        prepare_attachment(project_.root(), "TW", "TW-1", c.bytes, c.file_name, c.expected_hash, kWrittenAt, kScout);
    EXPECT_THAT(prepared, HasCode(c.code));
    EXPECT_THAT(prepared, HasMessage(c.message));
    EXPECT_EQ(project_.text(), before);
    EXPECT_THAT(names_in(folder()), UnorderedElementsAre("photo.png", "run.command", "stray.png"));
    EXPECT_EQ(read_file(folder() / "stray.png"), "stray bytes\n");
  }
}

TEST_F(StoreTest, NameTakenByADanglingLinkIsNotReplaced) {
  // A plain existence check follows the link, finds no target and would call the name free. The
  // name has to count as taken because the link itself is there.
  fs::create_symlink(project_.dir() / "nowhere.png", folder() / "new.png");
  EXPECT_THAT(attach(png(), "new.png"), HasCode(ErrorCode::kConflict));
  EXPECT_TRUE(fs::is_symlink(folder() / "new.png"));
  // Writing through the link would have created this target outside the attachments folder.
  EXPECT_FALSE(fs::exists(project_.dir() / "nowhere.png"));
}

TEST_F(StoreTest, AttachmentsFolderLinkedOutsideIsNeverWrittenTo) {
  const fs::path outside = project_.dir() / "elsewhere";
  fs::create_directories(outside);
  // The real folder has to go first, since a link cannot be created under a name that exists.
  fs::remove_all(folder());
  fs::create_directory_symlink(outside, folder());
  const Result<PreparedAttachment> prepared = attach(png(), "new.png");
  EXPECT_THAT(prepared, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_THAT(prepared, HasMessage("This ticket's attachments folder leads outside the ticket"));
  // Also rules out a temporary file written through the link and left behind.
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(StoreTest, AnotherWriterStoringTheSameNameFirstKeepsItsFile) {
  // The name is free when the call starts and is taken only at the final move, so no earlier check
  // can catch this. The move itself must refuse to replace.
  RacingFileSystem racing("the other writer's bytes\n");
  const Result<PreparedAttachment> prepared =
      prepare_attachment(racing, project_.root(), "TW", "TW-1", png(), "new.png", project_.hash(), kWrittenAt, kScout);
  EXPECT_THAT(prepared, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(prepared, HasMessage("attachments/new.png already exists in this ticket's attachments folder"));
  EXPECT_EQ(read_file(folder() / "new.png"), "the other writer's bytes\n");
  // The one added entry is the rival's file; the losing store has removed its own temporary file.
  EXPECT_THAT(names_in(folder()), UnorderedElementsAre("photo.png", "run.command", "new.png"));
}

TEST_F(StoreTest, FailedWriteOfTheBytesLeavesNoFile) {
  storage::FaultInjectingFileSystem faulty;
  // Makes the first sync fail with EIO, which the caller sees as kIo with a message naming the
  // file.
  faulty.fail_nth(storage::FileOp::kSync, 1, EIO);
  const Result<PreparedAttachment> prepared =
      prepare_attachment(faulty, project_.root(), "TW", "TW-1", png(), "new.png", project_.hash(), kWrittenAt, kScout);
  EXPECT_THAT(prepared, HasCode(ErrorCode::kIo));
  EXPECT_THAT(prepared.error().message(), ::testing::StartsWith("Attaching a file failed for new.png."));
  EXPECT_THAT(names_in(folder()), UnorderedElementsAre("photo.png", "run.command"));
  // A failed write must lower the counter again just as a successful one does.
  EXPECT_EQ(storage::WRITES_IN_FLIGHT.load(), 0u);
}

// A project on a full volume: a 64 KiB tmpfs is mounted for the test where
// the process may mount one; elsewhere the case is skipped with a notice.
TEST(StoreOnAFullDisk, ARefusedAttachLeavesNoAttachmentsFolder) {
  tarnwick::testing::TempDir dir;
  const fs::path volume = dir / "small";
  fs::create_directory(volume);
  // Mounting needs privileges an ordinary user lacks. GTEST_SKIP returns from the test, so the
  // unmounting guard below is never built for a volume that was not mounted.
  if (::mount("tarnwick-test", volume.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "NOTICE: cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the disk-full case was not run";
  }
  // Declared after dir and therefore destroyed before it, so the volume is detached before the
  // directory holding the mount point goes. It also runs when a failed ASSERT leaves the test
  // early.
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{volume};

  const fs::path root = volume / "project";
  const fs::path ticket_folder = root / ".tarnwick/tickets/TW-1";
  fs::create_directories(ticket_folder);
  const std::string text = TestProject::fixture("ticket.md");
  TestProject::write_file(ticket_folder / "ticket.md", text);
  // Four times the 64 KiB volume, so it cannot fit, yet far below the attachment limit, so the
  // refusal comes from the disk and not from the size check.
  const std::string big(256 * 1024, 'x');

  const Result<PreparedAttachment> prepared =
      prepare_attachment(root, "TW", "TW-1", big, "notes.txt", content_hash(text), kWrittenAt, kScout);
  EXPECT_THAT(prepared, HasContext("cause", "noSpace"));
  // The attachments folder did not exist before the call, so the failed store has to take back the
  // folder it made as well as the partial file.
  EXPECT_THAT(names_in(ticket_folder), ElementsAre("ticket.md"));
  EXPECT_EQ(read_file(ticket_folder / "ticket.md"), text);

  // A folder that was there before stays, empty or not.
  fs::create_directory(ticket_folder / "attachments");
  EXPECT_THAT(prepare_attachment(root, "TW", "TW-1", big, "notes.txt", content_hash(text), kWrittenAt, kScout),
              HasContext("cause", "noSpace"));
  EXPECT_THAT(names_in(ticket_folder), UnorderedElementsAre("attachments", "ticket.md"));
  EXPECT_TRUE(names_in(ticket_folder / "attachments").empty());
}

TEST_F(StoreTest, FileFromDiskIsReadAndStored) {
  const fs::path source = project_.dir() / "From Camera" / "IMG 0001.png";
  TestProject::write_file(source, png());
  // The name comes from the source, and "IMG 0001.png" is stored as img-0001.png.
  const Result<PreparedAttachment> prepared = attach_file(source);
  ASSERT_THAT(prepared, IsOk());
  EXPECT_EQ(prepared->attachment.name, "IMG 0001.png");
  EXPECT_EQ(prepared->attachment.file, "attachments/img-0001.png");
  EXPECT_EQ(read_file(folder() / "img-0001.png"), png());

  // A given name wins over the source's; a link to a file is followed.
  fs::create_symlink(source, project_.dir() / "latest");
  // The link is called "latest" and has no extension; the given name supplies it. The project's
  // hash still matches because the first attachment was only prepared, never committed to
  // ticket.md.
  const Result<PreparedAttachment> named = attach_file(project_.dir() / "latest", "Holiday.png");
  ASSERT_THAT(named, IsOk());
  EXPECT_EQ(named->attachment.file, "attachments/holiday.png");
  EXPECT_EQ(named->attachment.name, "Holiday.png");
}

TEST_F(StoreTest, SourceThatIsNoFileIsRefused) {
  const fs::path dir = project_.dir();
  fs::create_directory(dir / "album");
  // Opening a pipe for reading normally blocks until a writer appears, so a store that simply
  // opened its source would hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  // Sparse: refused from its size, never read.
  TestProject::write_file(dir / "huge.png", "");
  fs::resize_file(dir / "huge.png", kMaxAttachmentBytes + 1);
  struct Case {
    fs::path source;
    ErrorCode code;
    std::string message;
  };
  // /dev/zero never reaches an end of file, so it has to be refused by its kind before any
  // reading.
  const Case cases[] = {
      {dir / "missing.png", ErrorCode::kNotFound, (dir / "missing.png").native() + " does not exist"},
      {dir / "album", ErrorCode::kUnsupportedMediaType,
       (dir / "album").native() + " is a folder; attach the files in it one at a time"},
      {dir / "pipe.png", ErrorCode::kUnsupportedMediaType,
       (dir / "pipe.png").native() + " is a named pipe, not a regular file; only regular files can be attached"},
      {"/dev/zero", ErrorCode::kUnsupportedMediaType,
       "/dev/zero is a device, not a regular file; only regular files can be attached"},
      {dir / "huge.png", ErrorCode::kTooLarge, "huge.png is 10.0 MB. Attachments can be up to 10 MB."},
  };
  // Never cut short at the NUL to read huge.png's neighbour.
  TestProject::write_file(dir / "small.png", png());
  // The literal is 15 bytes: ten for "/small.png", the NUL, and four for ".txt". The explicit
  // length keeps the part after the NUL, where a C string would end and name small.png, a valid
  // image that could be attached.
  const Result<PreparedAttachment> nul = attach_file(fs::path(dir.native() + std::string("/small.png\0.txt", 15)));
  EXPECT_THAT(nul, HasCode(ErrorCode::kIo));
  EXPECT_THAT(nul.error().message(), ::testing::StartsWith("Reading the file to attach failed for "));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.native());
    const Result<PreparedAttachment> prepared = attach_file(c.source);
    EXPECT_THAT(prepared, HasCode(c.code));
    EXPECT_THAT(prepared, HasMessage(c.message));
  }
  // The message gives the full path, while the fileName context holds just the last component.
  EXPECT_THAT(attach_file(dir / "album"), HasContext("fileName", "album"));
  EXPECT_THAT(attach_file(dir / "pipe.png"), HasContext("fileName", "pipe.png"));
  EXPECT_THAT(names_in(folder()), UnorderedElementsAre("photo.png", "run.command"));
}

TEST_F(StoreTest, StrayFileIsRecordedAgainUnderItsOldIdAndName) {
  // Placed in the folder directly, without a record, as a file whose record was removed would be.
  TestProject::write_file(folder() / "att_1a2b3c4d-photo.png", png());
  const Result<PreparedAttachment> prepared = reattach("attachments/att_1a2b3c4d-photo.png");
  ASSERT_THAT(prepared, IsOk());
  EXPECT_EQ(prepared->attachment.id, "att_1a2b3c4d");
  // The newest removal of that id, its last change first.
  EXPECT_EQ(prepared->attachment.name, "Holiday photo.png");
  EXPECT_EQ(prepared->attachment.file, "attachments/att_1a2b3c4d-photo.png");
  EXPECT_EQ(prepared->attachment.media_type, "image/png");
  EXPECT_EQ(prepared->attachment.size, png().size());
  EXPECT_EQ(prepared->write.changes.back(),
            (ticket::FieldChange{"attachments.att_1a2b3c4d.reattached", std::nullopt, "Holiday photo.png"}));
}

TEST_F(StoreTest, ReattachmentChoosesIdAndName) {
  struct Case {
    std::string stored;
    std::string id;  // empty: a new one
    std::string name;
  };
  // An id is reused when the file name is "att_", eight hex digits, a hyphen and a rest, and no
  // record holds that id: att_99aa00bb-beach.png gives att_99aa00bb and beach.png. Otherwise a new
  // id is made and the whole file name becomes the name, as for att_abc-, which has three digits
  // and no rest.
  const Case cases[] = {
      // No removal recorded for this id: the name after the id.
      {"att_99aa00bb-beach.png", "att_99aa00bb", "beach.png"},
      // The id is still held by a record.
      {"att_00000001-photo.png", "", "att_00000001-photo.png"},
      {"att_-photo.png", "", "att_-photo.png"},
      {"att_abc-", "", "att_abc-"},
      {"beach.png", "", "beach.png"},
  };
  // Reattaching only prepares the ticket write, so ticket.md and the ids it holds are the same for
  // each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TestProject::write_file(folder() / c.stored, png());
    const Result<PreparedAttachment> prepared = reattach("attachments/" + c.stored);
    ASSERT_THAT(prepared, IsOk());
    if (c.id.empty()) {
      EXPECT_THAT(prepared->attachment.id, MatchesRegex("att_[0-9a-f]{8}"));
      EXPECT_NE(prepared->attachment.id, "att_00000001");
    } else {
      EXPECT_EQ(prepared->attachment.id, c.id);
    }
    EXPECT_EQ(prepared->attachment.name, c.name);
  }
}

TEST_F(StoreTest, ReattachmentRefusals) {
  // PDF bytes under an image's name, so the refusal has to come from the content and not the
  // extension.
  TestProject::write_file(folder() / "report.png", TestProject::fixture("report.pdf"));
  struct Case {
    std::string relative_path;
    ErrorCode code;
  };
  // The path with ".." leads to ticket.md, which exists, so it has to be refused for leaving the
  // attachments folder and not as missing.
  const Case cases[] = {
      {"attachments/missing.png", ErrorCode::kNotFound},
      {"attachments/../ticket.md", ErrorCode::kPermissionDenied},
      {"attachments/report.png", ErrorCode::kUnsupportedMediaType},
      // Already registered: the edit refuses it.
      {"attachments/photo.png", ErrorCode::kParseFailed},
  };
  const std::string before = project_.text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative_path);
    EXPECT_THAT(reattach(c.relative_path), HasCode(c.code));
  }
  EXPECT_EQ(project_.text(), before);
}

}  // namespace
}  // namespace tarnwick::core::ticket_store
