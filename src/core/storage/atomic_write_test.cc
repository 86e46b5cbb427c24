/*
 * Runs the durable writes on real files in a temporary folder, with the real file system or with a
 * FaultInjectingFileSystem that fails a chosen call, shortens writes or runs a callback around an
 * exchange. Tests compare three things afterwards: the bytes at the target, the code and context
 * of the error, and the listing of the folder, where a forgotten temporary file shows up as an
 * extra entry. Faults are picked by the count of calls of one operation, so the expected rows
 * depend on the order of steps inside a write. The umask, the working folder and WRITES_IN_FLIGHT
 * belong to the whole process, so tests put the first two back and compare the third with its
 * earlier value.
 */
#include "core/storage/atomic_write.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/storage/content_hash.h"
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
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using test_support::is_transient_name;
using test_support::mode_bits;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Sets the process umask for one scope. The mask is shared by the whole process, so without the
// destructor every file made by a later test would get its bits from this one.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which is the only portable way to learn it, so setting and
  // remembering are one call.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(AtomicWrite, NewFileGetsDefaultBitsLessMaskAndNothingElseRemains) {
  TempDir dir;
  ScopedUmask mask(027);
  const auto target = dir / "tarnwick.yaml";
  ASSERT_THAT(atomic_write("Saving project file", target, "key: TW\n"), IsOk());
  EXPECT_EQ(read_file(target), "key: TW\n");
  // A new file asks for 0666 and the mask 027 takes away group write and all bits of others: 0666
  // & ~027 = 0640.
  EXPECT_EQ(mode_bits(target), 0640u);
  // The listing must match exactly, so a temporary file left in the folder fails here.
  EXPECT_THAT(entries_of(dir.path()), ElementsAre("tarnwick.yaml"));
}

TEST(AtomicWrite, ReplacingKeepsTheTargetsPermissionBits) {
  TempDir dir;
  const auto target = dir / "ticket.md";
  write_file(target, "old");
  // chmod ignores the umask, and 0600 is not what a new file gets under a usual mask (0644 under
  // 022), so the bits found later can only have come from the old target.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_THAT(atomic_write("Saving ticket", target, "new"), IsOk());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_bits(target), 0600u);
  EXPECT_THAT(entries_of(dir.path()), ElementsAre("ticket.md"));
}

// A bare name has an empty parent path, which must be taken as the working folder both for the
// temporary file and for the folder flush.
TEST(AtomicWrite, BareRelativeNameIsWrittenInTheWorkingFolder) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const Status written = atomic_write("Saving notes", "notes.md", "hello");
  // The working folder is put back before the first assertion, because a failed ASSERT returns
  // from the test and would leave the whole process inside the temporary folder.
  std::filesystem::current_path(previous);
  ASSERT_THAT(written, IsOk());
  EXPECT_EQ(read_file(dir / "notes.md"), "hello");
  EXPECT_THAT(entries_of(dir.path()), ElementsAre("notes.md"));
}

// The write does not create missing folders. It fails at its first step, making the temporary
// file, so the error carries temporaryPath while its message still names the target the user
// knows.
TEST(AtomicWrite, MissingFolderFailsCreatingTheTemporaryFile) {
  TempDir dir;
  const auto target = dir / "gone" / "tarnwick.yaml";
  const Status written = atomic_write("Saving project file", target, "x");
  EXPECT_THAT(written, HasCode(ErrorCode::kIo));
  EXPECT_THAT(written,
              HasMessage("Saving project file failed for tarnwick.yaml. It is no longer where Tarnwick expected to "
                         "find it."));
  EXPECT_THAT(written, HasContext("cause", "missing"));
  EXPECT_THAT(written, HasContext("path", target.string()));
  const std::string* temporary = written.error().context_value("temporaryPath");
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(std::filesystem::path(*temporary).parent_path(), dir / "gone");
  EXPECT_TRUE(is_transient_name(std::filesystem::path(*temporary).filename(), ".tarnwick.yaml.tarnwick-", ".tmp"))
      << *temporary;
}

// None of these paths has a file name to build a sibling from. The refusal comes before any system
// call has failed, so it has no context, and it is not recoverable since trying again cannot help.
TEST(AtomicWrite, TargetWithoutParentFolderIsRefused) {
  for (const char* target : {"", "/", "//"}) {
    SCOPED_TRACE(target);
    const Status written = atomic_write("Saving", target, "x");
    EXPECT_THAT(written, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(written, HasMessage("Atomic writes need a sibling temporary file"));
    // error() is read only once the write is known to have failed; the ASSERT stops the test
    // otherwise.
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().recoverable());
    EXPECT_TRUE(written.error().context().empty());
  }
}

// One fault per row, injected into a write over an existing file.
struct WriteFault {
  const char* name;
  FileOp op;
  // Counts calls of `op` from 1. For kSync the first call is the temporary file's flush and the
  // second the folder's.
  int nth;
  int error;
  ErrorCode code;
  const char* cause;        // nullptr: no cause key
  const char* extra_key;    // temporaryPath, directory, or nullptr
  // Old bytes when the fault comes before the rename, new bytes when it comes after: the write
  // then reports an error although the target has already been replaced.
  const char* left_behind;  // what the target holds afterwards
};

// GoogleTest finds this by argument lookup and prints the row's name in failures; without it the
// struct would be shown as raw bytes.
void PrintTo(const WriteFault& fault, std::ostream* os) { *os << fault.name; }

class AtomicWriteFaultTest : public ::testing::TestWithParam<WriteFault> {};

// Each row has its own folder and its own file system, so the call counts start afresh and exactly
// one fault is met per write.
TEST_P(AtomicWriteFaultTest, FailsWithTheIoErrorAndLeavesNoTornFileOrTemporary) {
  const WriteFault& fault = GetParam();
  TempDir dir;
  const auto target = dir / "tarnwick.yaml";
  write_file(target, "old bytes");
  FaultInjectingFileSystem fs;
  // "new bytes" is 9 bytes long, so it goes out as 4 + 4 + 1. A fault on the second write
  // therefore leaves a temporary file holding only part of the data, which must not reach the
  // target.
  fs.limit_writes(4);  // several write calls, so the second can fail
  fs.fail_nth(fault.op, fault.nth, fault.error);

  const Status written = atomic_write(fs, "Saving project file", target, "new bytes");

  EXPECT_THAT(written, HasCode(fault.code));
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().recoverable());
  EXPECT_THAT(written, HasContext("path", target.string()));
  EXPECT_THAT(written, HasContext("fileName", "tarnwick.yaml"));
  EXPECT_THAT(written, HasContext("systemError", error::system_error_text(fault.error)));
  EXPECT_THAT(written.error().message(), StartsWith("Saving project file failed for tarnwick.yaml. "));
  if (fault.cause != nullptr) {
    EXPECT_THAT(written, HasContext("cause", fault.cause));
  } else {
    EXPECT_EQ(written.error().context_value("cause"), nullptr);
  }
  // Checks both keys in both directions: the one the row names must be there and the other must
  // not. A failed rename has neither, as it concerns the target itself.
  for (const char* key : {"temporaryPath", "directory"}) {
    // The null check comes first because a std::string cannot be built from a null pointer; the
    // string is needed because comparing two char pointers would compare addresses.
    const bool expected = fault.extra_key != nullptr && std::string(fault.extra_key) == key;
    EXPECT_EQ(written.error().context_value(key) != nullptr, expected) << key;
  }
  if (const std::string* folder = written.error().context_value("directory")) {
    EXPECT_EQ(*folder, dir.path().string());
  }
  EXPECT_EQ(read_file(target), fault.left_behind);
  EXPECT_THAT(entries_of(dir.path()), ElementsAre("tarnwick.yaml"));
}

// A new step in atomic_write that flushes, renames or opens a folder shifts the counts here.
// EACCES and EPERM become kPermissionDenied with the cause readOnly, while EROFS, though also
// about a read-only place, stays kIo without a cause.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, AtomicWriteFaultTest,
    ::testing::Values(
        WriteFault{"CreateReadOnly", FileOp::kCreateNewFile, 1, EACCES, ErrorCode::kPermissionDenied, "readOnly",
                   "temporaryPath", "old bytes"},
        WriteFault{"FirstWriteNoSpace", FileOp::kWrite, 1, ENOSPC, ErrorCode::kIo, "noSpace", "temporaryPath",
                   "old bytes"},
        WriteFault{"SecondWriteIo", FileOp::kWrite, 2, EIO, ErrorCode::kIo, nullptr, "temporaryPath", "old bytes"},
        WriteFault{"FileSync", FileOp::kSync, 1, EIO, ErrorCode::kIo, nullptr, "temporaryPath", "old bytes"},
        WriteFault{"SetMode", FileOp::kSetMode, 1, EPERM, ErrorCode::kPermissionDenied, "readOnly", "temporaryPath",
                   "old bytes"},
        WriteFault{"Rename", FileOp::kRename, 1, EXDEV, ErrorCode::kIo, nullptr, nullptr, "old bytes"},
        WriteFault{"RenameReadOnly", FileOp::kRename, 1, EROFS, ErrorCode::kIo, nullptr, nullptr, "old bytes"},
        WriteFault{"OpenFolder", FileOp::kOpenDirectory, 1, EACCES, ErrorCode::kPermissionDenied, "readOnly",
                   "directory", "new bytes"},
        WriteFault{"FolderSync", FileOp::kSync, 2, EIO, ErrorCode::kIo, nullptr, "directory", "new bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is 32 bytes, so at 3 bytes a call it needs 11 writes, and the interrupted second call
// adds one more. The bytes compared at the end show that the interrupted call neither lost nor
// repeated a piece.
TEST(AtomicWrite, ContinuesAfterShortAndInterruptedCalls) {
  TempDir dir;
  const auto target = dir / "ticket.md";
  FaultInjectingFileSystem fs;
  fs.limit_writes(3);
  fs.fail_nth(FileOp::kWrite, 2, EINTR);
  fs.fail_nth(FileOp::kSync, 1, EINTR);
  // The flush that follows the interrupted one is interrupted too, so retrying just once would not
  // be enough.
  fs.fail_nth(FileOp::kSync, 2, EINTR);
  const std::string bytes = "a ticket of several short writes";
  ASSERT_THAT(atomic_write(fs, "Saving ticket", target, bytes), IsOk());
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_GT(fs.calls(FileOp::kWrite), 10);
}

// Failing to read the target's mode does not fail the write. The file keeps the bits it was
// created with, 0666 & ~022 = 0644, and no mode is set on it.
TEST(AtomicWrite, UnreadableTargetMetadataKeepsDefaultBits) {
  TempDir dir;
  ScopedUmask mask(022);
  const auto target = dir / "ticket.md";
  FaultInjectingFileSystem fs;
  fs.fail_nth(FileOp::kModeOf, 1, EACCES);
  ASSERT_THAT(atomic_write(fs, "Saving ticket", target, "x"), IsOk());
  EXPECT_EQ(mode_bits(target), 0644u);
  EXPECT_EQ(fs.calls(FileOp::kSetMode), 0);
}

// The byte 0xff never occurs in UTF-8, so the temporary name is built from the fixed name
// ticket.md instead of the target's own.
TEST(AtomicWrite, TemporaryNameUsesTicketMdForANameThatIsNotUtf8) {
  TempDir dir;
  const struct {
    std::string name;
    std::string prefix;
  } cases[] = {{"notes.md", ".notes.md.tarnwick-"}, {"bad\xff.md", ".ticket.md.tarnwick-"}};
  for (const auto& c : cases) {
    FaultInjectingFileSystem fs;
    // The flush is made to fail because the error is what reveals the temporary name, in
    // temporaryPath. It also stops the write before the rename, so no file with the odd name is
    // ever created.
    fs.fail_nth(FileOp::kSync, 1, EIO);
    const Status written = atomic_write(fs, "Saving", dir / c.name, "x");
    ASSERT_FALSE(written.ok());
    const std::string* temporary = written.error().context_value("temporaryPath");
    ASSERT_NE(temporary, nullptr);
    EXPECT_TRUE(is_transient_name(std::filesystem::path(*temporary).filename(), c.prefix, ".tmp")) << *temporary;
  }
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(AtomicWrite, CountOfWritesInFlightComesBackAfterSuccessAndFailure) {
  TempDir dir;
  // Compared with the value found here rather than with zero, so the test does not depend on what
  // else the process has running.
  const uint64_t before = WRITES_IN_FLIGHT.load();
  EXPECT_THAT(atomic_write("Saving", dir / "a", "x"), IsOk());
  EXPECT_EQ(WRITES_IN_FLIGHT.load(), before);
  EXPECT_FALSE(atomic_write("Saving", dir / "missing" / "a", "x").ok());
  // This write is refused for its path and the one before it fails at a system call; the count
  // must come down on both ways out.
  EXPECT_FALSE(atomic_write("Saving", "", "x").ok());
  EXPECT_EQ(WRITES_IN_FLIGHT.load(), before);
}

TEST(SyncDirectory, ErrorNamesTheTargetAndCarriesTheFolder) {
  TempDir dir;
  const auto folder = dir / "nowhere";
  const Status synced = sync_directory("Saving ticket", folder, folder / "ticket.md");
  EXPECT_THAT(synced, HasCode(ErrorCode::kIo));
  EXPECT_THAT(synced, HasContext("fileName", "ticket.md"));
  EXPECT_THAT(synced, HasContext("directory", folder.string()));
  // The target need not exist: only the folder is flushed, and the target serves to name the file
  // in errors.
  EXPECT_THAT(sync_directory("Saving ticket", dir.path(), dir / "ticket.md"), IsOk());
}

// The temporary file is created exclusively, so a name already in use is an error and never a file
// to truncate: the bytes there belong to someone else.
TEST(WriteDurableSibling, RefusesAnExistingTemporaryName) {
  TempDir dir;
  const auto temporary = dir / ".t.tmp";
  write_file(temporary, "someone else's");
  const Status written = write_durable_sibling("Saving", temporary, dir / "t", "mine");
  EXPECT_THAT(written, HasCode(ErrorCode::kIo));
  EXPECT_THAT(written, HasContext("temporaryPath", temporary.string()));
  EXPECT_EQ(read_file(temporary), "someone else's");
}

// A new file takes its name only when nothing stands there, and leaves no
// temporary file behind either way.
TEST(WriteNewFile, PlacesTheFileOnlyWhereNothingStands) {
  struct Case {
    std::string name;
    // Puts in place whatever stands at the target before the write.
    std::function<void(const std::filesystem::path&)> put;
    NewFile outcome;
  };
  // The dangling link matters because a check that follows links would find nothing there, and a
  // plain rename would replace the link.
  const Case cases[] = {
      {"nothing", [](const std::filesystem::path&) {}, NewFile::kPlaced},
      {"a file", [](const std::filesystem::path& at) { write_file(at, "theirs"); }, NewFile::kTaken},
      {"a dangling link", [](const std::filesystem::path& at) { std::filesystem::create_symlink("gone", at); },
       NewFile::kTaken},
      {"an empty folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
       NewFile::kTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto target = dir / "photo.png";
    c.put(target);
    // symlink_status looks at the link itself. Following it would report a dangling link as not
    // found, and its loss could not be noticed.
    const auto status_before = std::filesystem::symlink_status(target).type();
    // Starts as a value no row expects, so a call that forgets to set the outcome fails.
    NewFile outcome = NewFile::kNotWritten;
    const Status written = write_new_file(system_file_system(), "Attaching a file", target, "mine", &outcome);
    EXPECT_EQ(outcome, c.outcome);
    // The same listing holds for every row: the target's name is there either way, and a refused
    // write has removed its temporary file.
    EXPECT_THAT(entries_of(dir.path()), ElementsAre("photo.png"));
    if (c.outcome == NewFile::kPlaced) {
      EXPECT_THAT(written, IsOk());
      EXPECT_EQ(read_file(target), "mine");
    } else {
      EXPECT_THAT(written, HasCode(ErrorCode::kIo));
      EXPECT_THAT(written, HasContext("path", target.string()));
      EXPECT_EQ(std::filesystem::symlink_status(target).type(), status_before);
      if (c.name == "a file") {
        EXPECT_EQ(read_file(target), "theirs");
      }
    }
  }
}

// A write killed outright leaves its temporary file behind; the next write
// into that folder removes this system's temporary files that are old enough
// to belong to no write still running, and nothing else.
TEST(AtomicWrite, WritesSweepStaleTemporaryFilesOfTheirFolder) {
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Left {
    std::string name;
    // Whether the file system reports an hour-old change time for it, well past the ten minutes
    // after which a sweep may take it.
    bool old;
    // Whether it must still be there after the write.
    bool kept;
  };
  const Left left[] = {
      {".ticket.md.tarnwick-" + uuid + ".tmp", true, false},
      {".photo.png.tarnwick-" + uuid + ".tmp", true, false},
      {".ticket.md.tarnwick-" + uuid + ".tmp.orig", true, true},  // not the pattern
      {".ticket.md.tarnwick-" + uuid, true, true},                // not the pattern
      {"ticket.md.tarnwick-" + uuid + ".tmp", true, true},        // no leading dot
      {".ticket.md.tarnwick-not-a-uuid-at-all-0000000000.tmp", true, true},
      {".ticket.md.tarnwick-conflict-" + uuid + ".bak", true, true},  // a kept conflict copy
      {".tarnwick-" + uuid + ".tmp", true, true},                     // no target name
      {"notes.tmp", true, true},
  };
  // A file's change time cannot be set back, so the file system reports an
  // hour-old one for the old files.
  std::set<std::string> old_names;
  // utimensat sets the access and modification times only, and itself moves the change time to
  // now, so an old file's name is also noted for the callback below. The lambda returns nothing
  // because ASSERT needs a void function, and a failure leaves only the lambda, not the test.
  const auto age = [&](const std::filesystem::path& path, bool old) {
    const timespec now{::time(nullptr) - (old ? 3600 : 0), 0};
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    if (old) old_names.insert(path.filename());
  };
  FaultInjectingFileSystem fs;
  // The callback sees a bare name without its folder, so a stale name counts as old in every
  // folder. No value means that no made-up time is given for that file.
  fs.report_change_times([&](std::string_view name) -> std::optional<std::chrono::system_clock::time_point> {
    if (!old_names.contains(std::string(name))) return std::nullopt;
    return std::chrono::system_clock::now() - std::chrono::hours(1);
  });
  // Each way into the folder sweeps it.
  const std::vector<std::function<Status(const std::filesystem::path&)>> writes = {
      [&](const std::filesystem::path& target) { return atomic_write(fs, "Saving ticket", target, "new"); },
      [&](const std::filesystem::path& target) {
        // The expected hash is that of the "old" each round writes to the target, so the
        // replacement goes through instead of ending in a conflict.
        return atomic_replace_with_seams(fs, target, "new", content_hash("old"), {});
      },
      [&](const std::filesystem::path& target) {
        NewFile outcome = NewFile::kNotWritten;
        // ticket.md already exists and write_new_file never replaces, so this way in writes a
        // sibling, which the loop adds to the expected names when w is 2.
        return write_new_file(fs, "Attaching a file", target.parent_path() / "new.png", "new", &outcome);
      },
  };
  for (size_t w = 0; w < writes.size(); ++w) {
    SCOPED_TRACE(w);
    // One file system serves all three rounds and its callback reads this set, so each round
    // starts it empty.
    old_names.clear();
    TempDir dir;
    const auto target = dir / "ticket.md";
    write_file(target, "old");
    std::vector<std::string> expected = {"ticket.md"};
    if (w == 2) expected.push_back("new.png");
    for (const Left& l : left) {
      write_file(dir / l.name, "left");
      age(dir / l.name, l.old);
      if (l.kept) expected.push_back(l.name);
    }
    // A temporary file of a write that may still be running stays.
    const std::string fresh = ".ticket.md.tarnwick-" + std::string("1b4e28ba-2fa1-41d2-883f-0016d3cca427") + ".tmp";
    // It has a uuid of its own because the reported age goes by name: with the uuid of the stale
    // files it would count as an hour old and be swept.
    write_file(dir / fresh, "in flight");
    age(dir / fresh, false);
    expected.push_back(fresh);
    // A stale one in another folder is not this write's to sweep.
    const auto other = dir / "attachments";
    std::filesystem::create_directory(other);
    // This has the same name as a stale file in the ticket's folder and so is reported old as
    // well; it survives only because the sweep stays in the folder being written.
    write_file(other / left[0].name, "left");
    age(other / left[0].name, true);
    expected.push_back("attachments");

    ASSERT_THAT(writes[w](target), IsOk());
    // The lists are compared in order, and the expected names were gathered in table order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries_of(dir.path()), expected);
    EXPECT_THAT(entries_of(other), ElementsAre(left[0].name));
  }
}

// A second writer's sweep at the instant after another writer's exchange,
// the displaced file having an old modification time: the ticket's own save
// of twenty minutes ago, or an outside save put in place by renaming an old
// file (as mv, cp -p, rsync -t and tar leave it). That file is in flight,
// not a leftover: the second writer either cannot have the folder's lock
// the first one holds, or finds it changed just now.
TEST(AtomicWrite, ASweepNeverTakesTheFileAnExchangeHasJustDisplaced) {
  // What the second writer meets: a lock it cannot have, a file system with no lock to give, or a
  // write of another file in the same folder.
  enum class Second { kLockBusy, kNoLock, kOtherFile };
  const struct {
    const char* name;
    Second second;
    bool outside;  // an outside save renamed into place right before the first exchange
  } cases[] = {
      {"a replacement waiting for the lock", Second::kLockBusy, false},
      {"a replacement without a lock", Second::kNoLock, false},
      {"a write of another file", Second::kOtherFile, false},
      {"a replacement waiting for the lock, after an outside save", Second::kLockBusy, true},
      {"a replacement without a lock, after an outside save", Second::kNoLock, true},
      {"a write of another file, after an outside save", Second::kOtherFile, true},
  };
  // Twenty minutes is past the ten-minute limit, so a sweep that went by modification time would
  // take the file. The exchange has only just changed the entry, which is what keeps it.
  const auto twenty_minutes_old = [](const std::filesystem::path& path) {
    const timespec old{::time(nullptr) - 20 * 60, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto folder = dir / "TW-1a";
    const auto target = folder / "ticket.md";
    write_file(target, "old");
    twenty_minutes_old(target);

    FaultInjectingFileSystem first;
    auto exchanges = std::make_shared<int>(0);
    if (c.outside) {
      // Acts before the first exchange only. The second one puts the displaced file back, and
      // another save there would change the outcome. The file is made outside the ticket's folder
      // and renamed in, which keeps its old modification time.
      first.before_exchange([&, exchanges](const auto&, const auto&) {
        if (*exchanges != 0) return;
        write_file(dir / "outside save", "theirs");
        twenty_minutes_old(dir / "outside save");
        std::filesystem::rename(dir / "outside save", target);
      });
    }
    Status second_written;
    first.after_exchange([&, exchanges](const auto&, const auto&) {
      // Counts every exchange but lets the second writer in after the first only, when the target
      // holds "new" and the displaced bytes sit under the temporary name.
      if (++*exchanges != 1) return;
      FaultInjectingFileSystem second;
      switch (c.second) {
        case Second::kLockBusy:
          second.fail_nth(FileOp::kLockFolder, 1, EAGAIN);
          second_written = atomic_replace_with_seams(second, target, "second", content_hash("old"), {});
          break;
        case Second::kNoLock:
          // ENOLCK lets the second writer go on without the lock. It then finds "new" at the
          // target where it expects the hash of "old", and refuses.
          second.fail_nth(FileOp::kLockFolder, 1, ENOLCK);
          second_written = atomic_replace_with_seams(second, target, "second", content_hash("old"), {});
          break;
        case Second::kOtherFile:
          second_written = atomic_write(second, "Saving ticket", folder / "notes.md", "notes");
          break;
      }
    });

    const Status written = atomic_replace_with_seams(first, target, "new", content_hash("old"), {});
    // An undisturbed replacement exchanges once. After an outside save the displaced bytes are
    // "theirs", whose hash is not that of "old", so a second exchange puts them back and the write
    // ends in a conflict.
    ASSERT_EQ(*exchanges, c.outside ? 2 : 1);
    if (c.outside) {
      EXPECT_THAT(written, HasCode(ErrorCode::kConflict));
      EXPECT_EQ(read_file(target), "theirs");
    } else {
      EXPECT_THAT(written, IsOk());
      EXPECT_EQ(read_file(target), "new");
    }
    if (c.second == Second::kOtherFile) {
      EXPECT_THAT(second_written, IsOk());
      EXPECT_THAT(entries_of(folder), ElementsAre("notes.md", "ticket.md"));
    } else {
      // Both kinds of replacement are refused, and the listing shows that neither writer left a
      // temporary file behind.
      EXPECT_FALSE(second_written.ok());
      EXPECT_THAT(entries_of(folder), ElementsAre("ticket.md"));
    }
  }
}

// An error alone does not tell the caller whether the file exists. When the folder's flush fails
// the file already stands under its name, so the outcome is kPlaced along with an error.
TEST(WriteNewFile, SaysWhetherTheFileIsInPlaceWhenAStepFails) {
  struct Case {
    FileOp op;
    int nth;
    NewFile outcome;
  };
  const Case cases[] = {
      {FileOp::kSync, 1, NewFile::kNotWritten},             // the file's own flush
      {FileOp::kRenameNoReplace, 1, NewFile::kNotWritten},  // moving it under its name
      {FileOp::kSync, 2, NewFile::kPlaced},                 // the folder's flush, after the move
  };
  for (const Case& c : cases) {
    // Puts operation and count into one number for the failure message; the last digit is nth.
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + c.nth);
    TempDir dir;
    FaultInjectingFileSystem fs;
    fs.fail_nth(c.op, c.nth, EIO);
    // Starts as the opposite of what the first two rows expect, so they show that a failed call
    // sets the outcome itself.
    NewFile outcome = NewFile::kPlaced;
    const Status written = write_new_file(fs, "Creating the project", dir / "tarnwick.yaml", "key: TW\n", &outcome);
    EXPECT_THAT(written, HasCode(ErrorCode::kIo));
    EXPECT_EQ(outcome, c.outcome);
    if (c.outcome == NewFile::kPlaced) {
      EXPECT_THAT(entries_of(dir.path()), ElementsAre("tarnwick.yaml"));
    } else {
      EXPECT_TRUE(entries_of(dir.path()).empty());
    }
  }
}

}  // namespace
}  // namespace tarnwick::core::storage
