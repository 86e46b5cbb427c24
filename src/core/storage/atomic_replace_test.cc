/*
 * Drives a hash-guarded file replacement into its failure points one at a time and checks what is
 * left on disk. The replacement writes a temporary file beside the ticket, looks at the ticket
 * once more, exchanges the two files and then compares the displaced bytes with the expected hash;
 * if they differ, it exchanges back. The hook in WriteSeams runs before that last look, while the
 * callbacks of FaultInjectingFileSystem run right before a chosen operation, so a test decides on
 * which side of the look another writer lands. Faults are chosen by operation and call number,
 * which is why runs that must not share counts use a fresh instance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/still_file.h"
#include "core/storage/storage_test_support.h"
#include "core/storage/swap.h"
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
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Expected both when the seams flag turns exchanging off and when the exchange itself fails with
// one of the errors that the table of ExchangeFault maps to it.
constexpr char kUnsupported[] =
    "This volume cannot exchange two files atomically, so Tarnwick cannot guarantee that a save will not overwrite "
    "someone else's edit. The ticket was left as it was. Move the project to an APFS or HFS+ volume to edit it in "
    "the app.";
// Expected whenever the ticket is no longer at its path: the file deleted, its folder renamed, or
// the exchange failing with ENOENT.
constexpr char kRemoved[] =
    "This ticket's file was removed while you were saving. Your version was not written over whatever replaced it.";
constexpr char kOld[] = "---\ntitle: Old\n---\n";
constexpr char kNew[] = "---\ntitle: New\n---\n";
constexpr char kTheirs[] = "---\ntitle: Theirs\n---\n";

// Makes seams whose only change is a callback that receives the target path before the last look
// at the file. A change made by it is therefore refused without an exchange; to get past the look,
// a test uses before_exchange instead.
WriteSeams with_hook(WriteHook hook) {
  WriteSeams seams;
  seams.hook = std::make_shared<const WriteHook>(std::move(hook));
  return seams;
}

// A ticket folder TW-1a holding ticket.md with kOld.
class AtomicReplaceTest : public ::testing::Test {
 protected:
  // The narrow mode is set by hand so that tests can tell a mode carried over to the new file from
  // one a newly created file would get by default.
  AtomicReplaceTest() : folder_(dir_ / "TW-1a"), target_(folder_ / "ticket.md") {
    write_file(target_, kOld);
    ::chmod(target_.c_str(), 0600);
  }

  const std::string expected_ = content_hash(kOld);
  // Must stay ahead of the two paths below: members are initialised in the order they are
  // declared, and folder_ is built from dir_ and target_ from folder_.
  TempDir dir_;
  std::filesystem::path folder_;
  std::filesystem::path target_;
};

TEST_F(AtomicReplaceTest, ReplacesWhenTheDisplacedBytesAreTheExpectedOnes) {
  ASSERT_THAT(atomic_replace_with_seams(target_, kNew, expected_, {}), IsOk());
  EXPECT_EQ(read_file(target_), kNew);
  // After the exchange a different file stands at the target, so the old mode is there only if it
  // was given to the temporary file.
  EXPECT_EQ(mode_bits(target_), 0600u);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

TEST_F(AtomicReplaceTest, AnotherWriterBeforeTheExchangeIsPutBackAndReported) {
  const Status replaced =
      atomic_replace_with_seams(target_, kNew, expected_, with_hook([](const auto& t) { write_file(t, kTheirs); }));
  EXPECT_THAT(replaced, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(replaced, HasMessage("TW-1a changed on disk. Your version was not written over it."));
  EXPECT_THAT(replaced, HasContext("ticketKey", "TW-1a"));
  EXPECT_THAT(replaced, HasContext("expectedHash", expected_));
  EXPECT_THAT(replaced, HasContext("actualHash", content_hash(kTheirs)));
  EXPECT_THAT(replaced, HasContext("path", target_.string()));
  // Tells a change that arrived while the write was running from one that was there before it
  // began. The hash pair above lets the caller see which version it met.
  EXPECT_THAT(replaced, HasContext("racedInsideWrite", "true"));
  EXPECT_TRUE(replaced.error().recoverable());
  EXPECT_EQ(read_file(target_), kTheirs);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

// A file changed before the exchange is refused without exchanging: our
// bytes never stand at the target, not even for a moment, so an editor
// reading it then cannot base a save on bytes that are taken back. The
// other writer's file stays the very file it wrote.
TEST_F(AtomicReplaceTest, AFileChangedBeforeTheExchangeIsRefusedWithoutExchanging) {
  FaultInjectingFileSystem fs;
  ino_t theirs = 0;
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, with_hook([&](const auto& t) {
                                                      write_file(t, kTheirs);
                                                      struct stat info {};
                                                      ::stat(t.c_str(), &info);
                                                      theirs = info.st_ino;
                                                    }));
  EXPECT_THAT(replaced, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(replaced, HasContext("actualHash", content_hash(kTheirs)));
  EXPECT_THAT(replaced, HasContext("racedInsideWrite", "true"));
  // This count is what proves the point. The inode compared below would also match after an
  // exchange followed by an exchange back, since that returns the same file to its place.
  EXPECT_EQ(fs.calls(FileOp::kExchange), 0);
  struct stat info {};
  ASSERT_EQ(::stat(target_.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, theirs);
  EXPECT_EQ(read_file(target_), kTheirs);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

// The ticket folder renamed while the write runs (a renumbering): the write
// is refused as of a removed file, and its temporary file, which moved with
// the folder, is removed there rather than left behind.
TEST_F(AtomicReplaceTest, AFolderRenamedDuringTheWriteKeepsNoTemporaryFile) {
  const std::filesystem::path renamed = dir_ / "TW-7c";
  const struct {
    const char* name;
    bool after_the_look;  // renamed right before the exchange, after the last look at the file
  } cases[] = {{"before the last look", false}, {"right before the exchange", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the folder under its new name, and a rename onto a folder with files
    // in it fails. Writing the ticket then sets up the old path again.
    std::filesystem::remove_all(renamed);
    write_file(target_, kOld);
    FaultInjectingFileSystem fs;
    // Once: the exchange back goes through the same hook.
    const auto rename = [&](const auto&...) {
      if (std::filesystem::exists(folder_)) std::filesystem::rename(folder_, renamed);
    };
    WriteSeams seams;
    if (c.after_the_look) {
      fs.before_exchange(rename);
    } else {
      seams = with_hook(rename);
    }
    const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, seams);
    EXPECT_THAT(replaced, HasCode(ErrorCode::kConflict));
    EXPECT_THAT(replaced, HasMessage(kRemoved));
    EXPECT_THAT(entries_of(renamed), ElementsAre("ticket.md"));
    EXPECT_EQ(read_file(renamed / "ticket.md"), kOld);
    // The write must not bring the old path back to life, for instance by creating the folder
    // again for its temporary file.
    EXPECT_FALSE(std::filesystem::exists(folder_));
  }
}

// An edit racing a renumbering: the ticket's folder is renamed right before
// each step of the replacement in turn, on its own and when another writer
// got in before the exchange. Every answer is true to the file wherever the
// folder went: ok with the new bytes there, or refused with the bytes that
// were there before; and no temporary file is left.
TEST_F(AtomicReplaceTest, AFolderRenamedBeforeAnyStepLeavesAnAnswerTrueToTheFile) {
  const std::filesystem::path renamed = dir_ / "TW-7c";
  // Asked anew at the moment of use, because the folder may stand at either path when the other
  // writer's save lands.
  const auto folder_now = [&] { return std::filesystem::exists(folder_) ? folder_ : renamed; };
  const struct {
    const char* name;
    bool raced;  // another writer's save lands right before the exchange
  } cases[] = {{"alone", false}, {"raced", true}};
  for (const auto& c : cases) {
    const auto arm = [&](FaultInjectingFileSystem& fs) {
      if (!c.raced) return;
      // The counter is shared because the callback may be copied, and all copies have to count
      // together. Only the first exchange is raced; a second one is the exchange back, and writing
      // there would add a further save that the checks do not expect.
      auto exchanges = std::make_shared<int>(0);
      fs.before_exchange([&, exchanges](const auto&, const auto&) {
        if (++*exchanges == 1) write_file(folder_now() / "ticket.md", kTheirs);
      });
    };
    const auto reset = [&] {
      std::filesystem::remove_all(renamed);
      std::filesystem::remove_all(folder_);
      write_file(target_, kOld);
      ::chmod(target_.c_str(), 0600);
    };
    std::vector<FileOp> steps;
    {
      reset();
      FaultInjectingFileSystem fs;
      arm(fs);
      (void)atomic_replace_with_seams(fs, target_, kNew, expected_, {});
      // This first run has no rename and only records the order of operations. The loop below then
      // repeats the replacement once for each recorded step, so steps added to the replacement
      // later are covered without a change here.
      steps = fs.trace();
    }
    // Guards against a trace that is empty or cut short, with which the loop would pass after
    // checking little or nothing.
    ASSERT_GE(steps.size(), 8u);
    std::map<FileOp, int> seen;
    for (size_t i = 0; i < steps.size(); ++i) {
      // Turns a position in the trace into the call number that before_nth needs. In a trace of
      // write, sync, read, sync, the last step has index 3 but is sync number 2.
      const int nth = ++seen[steps[i]];
      SCOPED_TRACE(std::string(c.name) + ": renamed before step " + std::to_string(i) + ", " +
                   std::string(to_string(steps[i])) + " #" + std::to_string(nth));
      reset();
      FaultInjectingFileSystem fs;
      arm(fs);
      fs.before_nth(steps[i], nth, [&] { std::filesystem::rename(folder_, renamed); });
      const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
      // If the old folder still exists, the chosen step was never reached and the run shows
      // nothing about a rename at that point.
      ASSERT_FALSE(std::filesystem::exists(folder_)) << "the rename did not happen";
      const std::string on_disk = read_file(renamed / "ticket.md");
      if (replaced.ok()) {
        // A raced write displaces kTheirs instead of kOld, so success would mean that the other
        // writer's save was lost unseen.
        EXPECT_FALSE(c.raced);
        EXPECT_EQ(on_disk, kNew);
        EXPECT_EQ(mode_bits(renamed / "ticket.md"), 0600u);
      } else {
        EXPECT_THAT(replaced, HasCode(ErrorCode::kConflict));
        EXPECT_EQ(on_disk, c.raced ? kTheirs : kOld);
      }
      EXPECT_THAT(entries_of(renamed), ElementsAre("ticket.md"));
    }
  }
}

TEST_F(AtomicReplaceTest, TargetRemovedBeforeTheExchangeIsAConflictAndNothingIsCreated) {
  const Status replaced =
      atomic_replace_with_seams(target_, kNew, expected_, with_hook([](const auto& t) { std::filesystem::remove(t); }));
  EXPECT_THAT(replaced, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(replaced, HasMessage(kRemoved));
  EXPECT_THAT(replaced, HasContext("path", target_.string()));
  // An empty folder shows two things: the temporary file was removed, and the missing ticket was
  // not created again from the new bytes.
  EXPECT_THAT(entries_of(folder_), IsEmpty());
}

TEST_F(AtomicReplaceTest, SeamsFlagRefusesBeforeTouchingAnything) {
  FaultInjectingFileSystem fs;
  WriteSeams seams;
  seams.swap_unsupported = true;
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, seams);
  EXPECT_THAT(replaced, HasCode(ErrorCode::kIo));
  EXPECT_THAT(replaced, HasMessage(kUnsupported));
  EXPECT_THAT(replaced, HasContext("path", target_.string()));
  // The path is the only context. No temporary file was made and no hash compared, so there is
  // nothing else to report.
  EXPECT_EQ(replaced.error().context().size(), 1u);
  EXPECT_EQ(fs.calls(FileOp::kCreateNewFile), 0);
  EXPECT_EQ(read_file(target_), kOld);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

TEST_F(AtomicReplaceTest, ThreadSeamsApplyOnlyToTheThreadThatSetThem) {
  WriteSeams seams;
  seams.swap_unsupported = true;
  ScopedWriteSeams scoped(seams);
  EXPECT_THAT(atomic_replace(target_, kNew, expected_), HasMessage(kUnsupported));
  // Starts as an error so that the check after the join fails if the thread never assigns a
  // result. The refused call above left kOld in place, so the same expected hash still holds for
  // this write.
  Status elsewhere = AppError::internal("not run");
  std::thread([&] { elsewhere = atomic_replace(target_, kNew, expected_); }).join();
  EXPECT_THAT(elsewhere, IsOk());
  EXPECT_EQ(read_file(target_), kNew);
}

// A failed exchange: the target is untouched and the temporary file removed.
struct ExchangeFault {
  const char* name;
  int error;
  ErrorCode code;
  const char* message;  // nullptr: the io error of "Saving ticket"
};

// Found by GoogleTest through the argument's namespace. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ExchangeFault& fault, std::ostream* os) { *os << fault.name; }

class ExchangeFaultTest : public AtomicReplaceTest, public ::testing::WithParamInterface<ExchangeFault> {};

TEST_P(ExchangeFaultTest, LeavesTheTicketAsItWas) {
  const ExchangeFault& fault = GetParam();
  FaultInjectingFileSystem fs;
  // The first exchange is the one that would put the new bytes in place, so a failure here leaves
  // nothing to undo except the temporary file.
  fs.fail_nth(FileOp::kExchange, 1, fault.error);
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
  EXPECT_THAT(replaced, HasCode(fault.code));
  if (fault.message != nullptr) {
    EXPECT_THAT(replaced, HasMessage(fault.message));
  } else {
    EXPECT_THAT(replaced, HasContext("systemError", error::system_error_text(fault.error)));
    EXPECT_THAT(replaced.error().message(), ::testing::StartsWith("Saving ticket failed for ticket.md. "));
  }
  EXPECT_THAT(replaced, HasContext("path", target_.string()));
  EXPECT_EQ(read_file(target_), kOld);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// Uniqueness also keeps ENOTSUP and EOPNOTSUPP apart as cases on systems such as Linux, where both
// have the same number.
INSTANTIATE_TEST_SUITE_P(SystemErrors, ExchangeFaultTest,
                         ::testing::Values(ExchangeFault{"Invalid", EINVAL, ErrorCode::kIo, kUnsupported},
                                           ExchangeFault{"NotSupported", ENOTSUP, ErrorCode::kIo, kUnsupported},
                                           ExchangeFault{"OperationNotSupported", EOPNOTSUPP, ErrorCode::kIo,
                                                         kUnsupported},
                                           ExchangeFault{"NoSystemCall", ENOSYS, ErrorCode::kIo, kUnsupported},
                                           ExchangeFault{"Gone", ENOENT, ErrorCode::kConflict, kRemoved},
                                           ExchangeFault{"ReadOnly", EACCES, ErrorCode::kPermissionDenied, nullptr},
                                           ExchangeFault{"Busy", EBUSY, ErrorCode::kIo, nullptr},
                                           // macOS's numbers for "not supported" mean nothing special here.
                                           ExchangeFault{"Errno45", 45, ErrorCode::kIo, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicReplaceTest, FailedTemporaryFileLeavesNothingBehind) {
  // These are the steps that prepare the temporary file. Each fails on its first call, before any
  // exchange, so the ticket cannot have changed yet.
  for (FileOp op : {FileOp::kCreateNewFile, FileOp::kWrite, FileOp::kSync, FileOp::kSetMode}) {
    SCOPED_TRACE(to_string(op));
    FaultInjectingFileSystem fs;
    fs.fail_nth(op, 1, ENOSPC);
    const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
    EXPECT_THAT(replaced, HasCode(ErrorCode::kIo));
    EXPECT_THAT(replaced, HasContext("cause", "noSpace"));
    ASSERT_FALSE(replaced.ok());
    // The error still names the temporary file, although the listing below shows that it is gone.
    EXPECT_NE(replaced.error().context_value("temporaryPath"), nullptr);
    EXPECT_EQ(fs.calls(FileOp::kExchange), 0);
    EXPECT_EQ(read_file(target_), kOld);
    EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
  }
}

TEST_F(AtomicReplaceTest, UnreadableDisplacedBytesStayInTheTemporaryFile) {
  FaultInjectingFileSystem fs;
  // The second read is of the displaced bytes, after the exchange. When it fails, nobody can say
  // whether they were the expected ones, so they are neither deleted nor exchanged back: the
  // target keeps kNew, the temporary file keeps kOld, and the error gives its path.
  fs.fail_nth(FileOp::kReadFile, 2, EIO);  // the first is the look before the exchange
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
  EXPECT_THAT(replaced, HasCode(ErrorCode::kIo));
  ASSERT_FALSE(replaced.ok());
  const std::string* temporary = replaced.error().context_value("temporaryPath");
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(read_file(target_), kNew);
  EXPECT_EQ(read_file(*temporary), kOld);
  EXPECT_THAT(entries_of(folder_), SizeIs(2));
}

TEST_F(AtomicReplaceTest, FailedFolderFlushAfterTheExchangeStillReportsButKeepsTheNewBytes) {
  FaultInjectingFileSystem fs;
  // The first sync is the temporary file's and the second is the folder's, which comes after the
  // exchange. A caller that gets this error may therefore find its own bytes already in place.
  fs.fail_nth(FileOp::kSync, 2, EIO);
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
  EXPECT_THAT(replaced, HasCode(ErrorCode::kIo));
  EXPECT_THAT(replaced, HasContext("directory", folder_.string()));
  EXPECT_EQ(read_file(target_), kNew);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

// A person's editor starts saving the ticket in place right before our
// exchange, on a file put in place a moment before, and writes the rest
// while the save it met is refused: the next read of ours, for a write to
// build on, waits for the rest and gets the whole save.
TEST_F(AtomicReplaceTest, ASaveInPlaceMetAtTheExchangeIsReadWholeNext) {
  write_file(folder_ / "put.tmp", kOld);
  // The rename puts a different file at the target than the one the fixture wrote, which gives the
  // freshly placed file that this case is about.
  std::filesystem::rename(folder_ / "put.tmp", target_);
  const std::string first = "---\ntitle: Theirs";
  const std::string rest = ", saved in place\n---\n";
  FaultInjectingFileSystem fs;
  bool started = false;
  fs.before_exchange([&](const auto&, const std::filesystem::path& target) {
    // Done once only, because the exchange back passes through this callback too and a second
    // write would start the save over.
    if (!started) write_file(target, first);
    started = true;
  });
  // The rest of the save arrives the first time the code under test pauses. The flag lives in the
  // closure, hence mutable, and keeps later pauses from appending the text again.
  fs.on_pause([&, appended = false](std::chrono::milliseconds) mutable {
    if (!appended) test_support::InPlaceSave(target_).append(rest);
    appended = true;
  });
  EXPECT_THAT(atomic_replace_with_seams(fs, target_, kNew, expected_, {}), HasCode(ErrorCode::kConflict));
  std::string next;
  ASSERT_FALSE(read_still_file(fs, target_, FinalLink::kRefuse, &next));
  EXPECT_EQ(next, first + rest);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

// Another writer that gets in after the last look at the file, right before
// the exchange: only the displaced bytes show it.
void theirs_before_the_first_exchange(FaultInjectingFileSystem& fs,
                                      std::function<void(const std::filesystem::path&)> second = nullptr) {
  // Held by shared pointer so that copies of the callback count together. Exchange 1 is the
  // replacement's own, and exchange 2 puts the other writer's file back; the optional callback
  // acts right before the latter.
  auto exchanges = std::make_shared<int>(0);
  fs.before_exchange([exchanges, second](const auto&, const std::filesystem::path& target) {
    ++*exchanges;
    if (*exchanges == 1) write_file(target, kTheirs);
    if (*exchanges == 2 && second) second(target);
  });
}

TEST_F(AtomicReplaceTest, FailedExchangeBackKeepsTheOtherWritersBytesAsAConflictCopy) {
  FaultInjectingFileSystem fs;
  // With the exchange back failing, kNew stays at the target and kTheirs sits in the temporary
  // file. That file holds the only copy of someone's save, so it is renamed to a lasting name
  // instead of being deleted.
  fs.fail_nth(FileOp::kExchange, 2, EIO);
  theirs_before_the_first_exchange(fs);
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
  EXPECT_THAT(replaced, HasCode(ErrorCode::kIo));
  EXPECT_THAT(replaced, HasMessage("Restoring the displaced file failed for ticket.md. Input/output error (os "
                                   "error 5)."));
  ASSERT_FALSE(replaced.ok());
  const std::string* preserved = replaced.error().context_value("preservedPath");
  ASSERT_NE(preserved, nullptr);
  EXPECT_EQ(std::filesystem::path(*preserved).parent_path(), folder_);
  EXPECT_TRUE(is_transient_name(std::filesystem::path(*preserved).filename(), ".ticket.md.tarnwick-conflict-", ".bak"))
      << *preserved;
  EXPECT_EQ(read_file(*preserved), kTheirs);
  EXPECT_EQ(read_file(target_), kNew);
  EXPECT_THAT(entries_of(folder_), SizeIs(2));
}

TEST_F(AtomicReplaceTest, ConflictCopyThatCannotBeNamedIsReportedWhereTheBytesAre) {
  FaultInjectingFileSystem fs;
  fs.fail_nth(FileOp::kExchange, 2, EIO);
  // Giving the conflict copy its name is a rename of the temporary file. When that fails too, the
  // bytes stay under the temporary name, and the reported path has to be that one.
  fs.fail_nth(FileOp::kRename, 1, EIO);
  theirs_before_the_first_exchange(fs);
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
  ASSERT_FALSE(replaced.ok());
  const std::string* preserved = replaced.error().context_value("preservedPath");
  ASSERT_NE(preserved, nullptr);
  EXPECT_TRUE(is_transient_name(std::filesystem::path(*preserved).filename(), ".ticket.md.tarnwick-", ".tmp"))
      << *preserved;
  EXPECT_EQ(read_file(*preserved), kTheirs);
}

// Between the exchange and the exchange back, the target holds our bytes for
// a moment; an outside writer that saves over them then must not lose its
// save when the other writer's file is put back.
TEST_F(AtomicReplaceTest, OutsideSaveBetweenTheTwoExchangesIsKeptAsAConflictCopy) {
  FaultInjectingFileSystem fs;
  // The target goes from kOld to kTheirs, then to kNew by the first exchange, then to "outside
  // save", and back to kTheirs by the second. That last exchange moves "outside save" into the
  // temporary file, where it is found not to be kNew and is kept.
  theirs_before_the_first_exchange(fs, [](const std::filesystem::path& target) { write_file(target, "outside save"); });
  const Status replaced = atomic_replace_with_seams(fs, target_, kNew, expected_, {});
  // A conflict and not an I/O error as in the failed exchange back, because here the other
  // writer's file did return to its place.
  EXPECT_THAT(replaced, HasCode(ErrorCode::kConflict));
  EXPECT_THAT(replaced, HasContext("racedInsideWrite", "true"));
  ASSERT_FALSE(replaced.ok());
  const std::string* preserved = replaced.error().context_value("preservedPath");
  ASSERT_NE(preserved, nullptr);
  EXPECT_TRUE(is_transient_name(std::filesystem::path(*preserved).filename(), ".ticket.md.tarnwick-conflict-", ".bak"))
      << *preserved;
  EXPECT_EQ(read_file(*preserved), "outside save");
  EXPECT_EQ(read_file(target_), kTheirs);
  EXPECT_THAT(entries_of(folder_), SizeIs(2));
}

TEST(AtomicReplace, NamesThatAreNotUtf8) {
  TempDir dir;
  {
    // The conflict copy of a file whose name is not UTF-8 is named after ticket.md.
    const auto target = dir / "TW-1a" / "t\xfe.md";
    write_file(target, kOld);
    FaultInjectingFileSystem fs;
    fs.fail_nth(FileOp::kExchange, 2, EIO);
    theirs_before_the_first_exchange(fs);
    const Status replaced = atomic_replace_with_seams(fs, target, kNew, content_hash(kOld), {});
    ASSERT_FALSE(replaced.ok());
    const std::string* preserved = replaced.error().context_value("preservedPath");
    ASSERT_NE(preserved, nullptr);
    EXPECT_TRUE(
        is_transient_name(std::filesystem::path(*preserved).filename(), ".ticket.md.tarnwick-conflict-", ".bak"))
        << *preserved;
  }
  {
    // A raced ticket in a folder whose name is not UTF-8 cannot be named in the conflict.
    const auto target = dir / "TW-\xff" / "ticket.md";
    write_file(target, kOld);
    const Status replaced = atomic_replace_with_seams(target, kNew, content_hash(kOld),
                                                      with_hook([](const auto& t) { write_file(t, kTheirs); }));
    EXPECT_THAT(replaced, HasCode(ErrorCode::kParseFailed));
    EXPECT_THAT(replaced, HasMessage("A ticket directory must have a UTF-8 name"));
    // The error is a different one because the conflict needs the folder's name as its ticket key,
    // but the other writer's bytes are still kept.
    EXPECT_EQ(read_file(target), kTheirs);
  }
}

TEST_F(AtomicReplaceTest, CountOfWritesInFlightIsRaisedDuringTheWriteAndLoweredOnEveryWayOut) {
  // Compared with the value at the start instead of zero, because the counter is global to the
  // process.
  const uint64_t before = WRITES_IN_FLIGHT.load();
  uint64_t during = 0;
  EXPECT_THAT(
      atomic_replace_with_seams(target_, kNew, expected_, with_hook([&](const auto&) { during = WRITES_IN_FLIGHT; })),
      IsOk());
  EXPECT_GT(during, before);
  EXPECT_EQ(WRITES_IN_FLIGHT.load(), before);

  // The first write left kNew at the target, so the hash of kOld no longer matches and this call
  // leaves by the conflict path.
  EXPECT_THAT(atomic_replace_with_seams(target_, kNew, expected_, {}), HasCode(ErrorCode::kConflict));
  EXPECT_EQ(WRITES_IN_FLIGHT.load(), before);

  // Expects the hash of kNew, which is what the target now holds, so the call gets as far as the
  // hook. The exception passes through the replacement, which must still lower the count and
  // remove its temporary file.
  EXPECT_THROW(atomic_replace_with_seams(target_, kOld, content_hash(kNew),
                                         with_hook([](const auto&) { throw std::runtime_error("hook"); })),
               std::runtime_error);
  EXPECT_EQ(WRITES_IN_FLIGHT.load(), before);
  EXPECT_EQ(read_file(target_), kNew);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

TEST(SwapPaths, ExchangesFilesAndFolders) {
  TempDir dir;
  write_file(dir / "a", "A");
  std::filesystem::create_directory(dir / "b");
  write_file(dir / "b" / "inside", "B");
  // The result is an error code, so false means success. One path is a file and the other a folder
  // with content, and each takes the other's name whole.
  ASSERT_FALSE(swap_paths(dir / "a", dir / "b"));
  EXPECT_EQ(read_file(dir / "b"), "A");
  EXPECT_EQ(read_file(dir / "a" / "inside"), "B");

  EXPECT_EQ(swap_paths(dir / "a", dir / "missing"), std::errc::no_such_file_or_directory);
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the string. Passed on as a plain C string, the path would
  // end at "a", which exists, and the wrong entry would be exchanged; the path is refused with an
  // error of its own that does not count as a lack of support.
  const std::error_code nul = swap_paths(dir / "a\0b"s, dir / "b");
  EXPECT_EQ(nul, nul_in_path_error());
  EXPECT_FALSE(is_swap_unsupported(nul));
  EXPECT_TRUE(std::filesystem::exists(dir / "a"));
}

TEST(VolumeDeclaresSwap, IsUnknownWhereTheSystemCannotSay) {
  TempDir dir;
  EXPECT_EQ(volume_declares_swap(dir / "missing"), std::nullopt);
  // An existing folder gives no answer either, so the empty result above is not merely due to the
  // missing path. No value means unknown, which callers must keep apart from a plain false.
  EXPECT_EQ(volume_declares_swap(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::core::storage
