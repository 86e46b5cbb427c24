// The three routes of a replacement, failed at each of their steps through
// the file-system seam, and the sweep of leftovers.
#include "bundle_replace/replace.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "bundle_replace/archive_test_support.h"
#include "bundle_replace/step.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::bundle_replace {
namespace {

using core::storage::FaultInjectingFileSystem;
using core::storage::FileOp;
using core::storage::test_support::RunAsNobodyTest;
using test_support::AnsweringPrompt;
using test_support::make_archive;
using test_support::minimal_bundle;
using test_support::names_in;
using test_support::ShellPrompt;
using test_support::tree_of;
using ::testing::ElementsAre;
using testing::HasCode;
using testing::HasContext;
using testing::HasMessage;
using ::testing::IsEmpty;
using testing::IsOk;
using testing::read_file;
using testing::write_file;

// Exactly 32 lowercase hex digits, the form is_leftover asks for; being fixed, it lets the tests
// spell out the names beside the bundle.
constexpr char kUuid[] = "0123456789abcdef0123456789abcdef";
// Far enough back that a bundle whose times were set to now compares greater.
constexpr time_t kLongAgo = 1'000'000'000;

// An installed bundle in apps_, an empty tmp_ for the administrator route and an archive of a new
// bundle. fs_ counts the operations that replace makes through it and fails the ones a test arms.
class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp_);
    write_file(bundle_ / "Contents/Info.plist", "old plist");
    write_file(bundle_ / "Contents/MacOS/tarnwick-desktop", "old program");
    // Set after the files are written, because making Contents inside the bundle moves its
    // modification time to now.
    const struct timeval old[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
    ::utimes(bundle_.c_str(), old);
    // Taken before any replacement, so that a failed one can be compared with the tree as it was.
    old_tree_ = tree_of(bundle_);
    archive_ = make_archive(minimal_bundle());
  }

  // declares_swap stays unset, so the volume under the temporary folder is asked unless a test
  // sets its own answer.
  ReplaceSeams seams() {
    ReplaceSeams seams;
    seams.file_system = &fs_;
    seams.temporary_folder = tmp_;
    seams.uuid = kUuid;
    return seams;
  }

  // Must spell the name as beside_name does: "tw-update-" gives ".Tarnwick.app.tw-update-" and the
  // digits of kUuid.
  std::string beside(const std::string& prefix) const { return ".Tarnwick.app." + prefix + kUuid; }
  // Reads through the installed path, where SetUp wrote "old program", so it is true only once the
  // new bundle has that name.
  bool replaced_by_new() const { return read_file(bundle_ / "Contents/MacOS/tarnwick-desktop") == "new"; }
  time_t bundle_mtime() const {
    struct stat st {};
    ::stat(bundle_.c_str(), &st);
    return st.st_mtime;
  }

  // Declared first because the paths below are built from it, and members are initialised in the
  // order of their declaration.
  testing::TempDir top_;
  std::filesystem::path apps_ = top_ / "apps";
  std::filesystem::path tmp_ = top_ / "tmp";
  std::filesystem::path bundle_ = apps_ / "Tarnwick.app";
  std::map<std::string, std::string> old_tree_;
  std::string archive_;
  FaultInjectingFileSystem fs_;
};

TEST_F(ReplaceTest, ExchangesTheBundlesAndRemovesTheOldOne) {
  AnsweringPrompt prompt;
  ASSERT_THAT(replace(archive_, bundle_, prompt, seams()), IsOk());
  EXPECT_TRUE(replaced_by_new());
  // One exchange and no rename show that the fallback was not entered; this needs a temporary
  // folder on a volume that can exchange.
  EXPECT_EQ(fs_.calls(FileOp::kExchange), 1);
  EXPECT_EQ(fs_.calls(FileOp::kRename), 0);
  EXPECT_THAT(names_in(apps_), ElementsAre("Tarnwick.app"));
  // The new bundle's time comes from mark_changed, not from the old one's kLongAgo.
  EXPECT_GT(bundle_mtime(), kLongAgo);
  // With the system's own file system and a fresh name, too.
  ASSERT_THAT(replace(archive_, bundle_, prompt), IsOk());
  EXPECT_THAT(names_in(apps_), ElementsAre("Tarnwick.app"));
}

// A way into the fallback: either the volume says no beforehand, or the exchange is tried and
// fails with an errno that means it is not supported.
struct FallbackCase {
  const char* name;
  bool declares_no_swap;
  int exchange_errno;  // 0: the exchange is not failed
};

class FallbackTest : public ReplaceTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, RenamesTheOldBundleAsideAndTheNewOneIn) {
  const FallbackCase& c = GetParam();
  if (c.exchange_errno != 0) fs_.fail_nth(FileOp::kExchange, 1, c.exchange_errno);
  ReplaceSeams with = seams();
  // With a declared no the exchange is not even tried, hence the count of 0 expected below.
  if (c.declares_no_swap) with.declares_swap = [](const std::filesystem::path&) { return std::optional<bool>(false); };
  AnsweringPrompt prompt;
  ASSERT_THAT(replace(archive_, bundle_, prompt, with), IsOk());
  EXPECT_TRUE(replaced_by_new());
  EXPECT_EQ(fs_.calls(FileOp::kExchange), c.declares_no_swap ? 0 : 1);
  // The old bundle aside, then the new one in; a third would be the old one coming back.
  EXPECT_EQ(fs_.calls(FileOp::kRename), 2);
  // Neither the backup nor the staging folder may remain.
  EXPECT_THAT(names_in(apps_), ElementsAre("Tarnwick.app"));
  EXPECT_GT(bundle_mtime(), kLongAgo);
}

INSTANTIATE_TEST_SUITE_P(Routes, FallbackTest,
                         ::testing::Values(FallbackCase{"VolumeDeclaresNoSwap", true, 0},
                                           FallbackCase{"ExchangeEinval", false, EINVAL},
                                           FallbackCase{"ExchangeEnotsup", false, ENOTSUP},
                                           FallbackCase{"ExchangeEnosys", false, ENOSYS}),
                         [](const auto& info) { return std::string(info.param.name); });

// The faults to arm together, the error they must lead to, and how many renames are called on the
// way.
struct FaultCase {
  const char* name;
  struct Fault {
    FileOp op;
    // Which call of the operation fails: on the fallback route, rename 1 moves the old bundle
    // aside, 2 moves the new one in and 3 puts the old one back.
    int nth;
    int error;
  };
  std::vector<Fault> faults;
  const char* step;
  const char* errno_name;
  const char* message;
  // Failed calls count too: a first rename that fails gives 1, and a failed second one gives 3,
  // with the rename back included.
  int renames;
};

class FaultTest : public ReplaceTest, public ::testing::WithParamInterface<FaultCase> {};

// Whichever step fails, the old bundle is in place as it was and nothing is
// left beside it.
TEST_P(FaultTest, LeavesTheOldBundleAsItWas) {
  const FaultCase& c = GetParam();
  // A fallback fault needs two entries, since the exchange must fail as unsupported before any
  // rename is reached.
  for (const FaultCase::Fault& fault : c.faults) fs_.fail_nth(fault.op, fault.nth, fault.error);
  AnsweringPrompt prompt;
  const Status replaced = replace(archive_, bundle_, prompt, seams());
  EXPECT_THAT(replaced, HasContext("step", c.step));
  EXPECT_THAT(replaced, HasContext("errno", c.errno_name));
  EXPECT_THAT(replaced, HasMessage(c.message));
  EXPECT_EQ(fs_.calls(FileOp::kRename), c.renames);
  // None of these errors may ask for an administrator, not even the refused staging folder, whose
  // EROFS is not a permission error.
  EXPECT_EQ(prompt.runs, 0);
  // Compares the whole tree with the one SetUp recorded, which also covers the case where the
  // bundle was moved aside and back.
  EXPECT_EQ(tree_of(bundle_), old_tree_);
  EXPECT_THAT(names_in(apps_), ElementsAre("Tarnwick.app"));
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultTest,
                         ::testing::Values(
                             // Not a matter of rights: no administrator can write there either.
                             FaultCase{"AReadOnlyVolumeIsStageNotTheAdministrator",
                                       {{FileOp::kMakeDirectory, 1, EROFS}},
                                       "Stage",
                                       "EROFS",
                                       "Read-only file system (os error 30)",
                                       0},
                             // An exchange that fails for another reason than the volume's.
                             FaultCase{"AnotherExchangeFailureIsSwap",
                                       {{FileOp::kExchange, 1, EXDEV}},
                                       "Swap",
                                       "EXDEV",
                                       "Invalid cross-device link (os error 18)",
                                       0},
                             FaultCase{"AFailedFirstRename",
                                       {{FileOp::kExchange, 1, EINVAL}, {FileOp::kRename, 1, EBUSY}},
                                       "Fallback",
                                       "EBUSY",
                                       "Device or resource busy (os error 16)",
                                       1},
                             // The old bundle is renamed back.
                             FaultCase{"AFailedSecondRename",
                                       {{FileOp::kExchange, 1, EINVAL}, {FileOp::kRename, 2, EIO}},
                                       "Fallback",
                                       "EIO",
                                       "Input/output error (os error 5)",
                                       3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplaceTest, WhenTheOldBundleCannotBePutBackTheErrorSaysWhereItIs) {
  fs_.fail_nth(FileOp::kExchange, 1, EINVAL);
  fs_.fail_nth(FileOp::kRename, 2, EIO);
  // The third rename is the attempt to put the old bundle back; with it failing too, the backup is
  // where the old bundle stays.
  fs_.fail_nth(FileOp::kRename, 3, EIO);
  AnsweringPrompt prompt;
  const Status replaced = replace(archive_, bundle_, prompt, seams());
  // Known beforehand because the seams fix the UUID.
  const std::string backup = (apps_ / beside("tw-previous-")).string();
  EXPECT_THAT(replaced, HasContext("step", "Fallback"));
  EXPECT_THAT(replaced, HasMessage("Input/output error (os error 5); the installed bundle could not be put back and "
                                   "was left at " +
                                   backup));
  EXPECT_THAT(replaced, HasContext("backupPath", backup));
  EXPECT_EQ(tree_of(backup), old_tree_);
  // The staging folder is gone, and so is the bundle's own name: the backup is all that is left.
  EXPECT_THAT(names_in(apps_), ElementsAre(beside("tw-previous-")));
}

TEST_F(ReplaceTest, NotABundlePath) {
  AnsweringPrompt prompt;
  // The three ways to have no name at the end: the path ends at the root, it ends in "..", or it
  // has no component at all.
  for (const char* path : {"/", "/apps/..", ""}) {
    const Status replaced = replace(archive_, path, prompt, seams());
    EXPECT_THAT(replaced, HasMessage("not a bundle path")) << path;
    EXPECT_THAT(replaced, HasContext("step", "Stage")) << path;
  }
  // The slash at the end adds no component, so the name is still the last one.
  const Result<BundleParts> parts = parts_of("/apps/Tarnwick.app/");
  ASSERT_THAT(parts, IsOk());
  EXPECT_EQ(parts->parent, "/apps");
  EXPECT_EQ(parts->name, "Tarnwick.app");
}

// The administrator route, with the real script run by /bin/sh as root,
// as pkexec runs it once the password was given.
TEST_F(ReplaceTest, AFolderTheUserMayNotWriteGoesThroughTheAdministratorScript) {
  // Both the change of owner below and the script, which hands the new files to the old owner,
  // need root.
  ASSERT_EQ(::geteuid(), 0u) << "this case runs the script as root";
  // Gives the old bundle an owner other than root, so that the new files show whether the script
  // carried the owner over.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  // The iterator yields what is in the folder but not the folder itself.
  ASSERT_EQ(::lchown(bundle_.c_str(), 65534, 65534), 0);
  // Armed by hand because root is not held back by mode bits. Only the first folder, the staging
  // one, is refused; the temporary one is then made as usual.
  fs_.fail_nth(FileOp::kMakeDirectory, 1, EACCES);
  ShellPrompt prompt;
  ASSERT_THAT(replace(archive_, bundle_, prompt, seams()), IsOk());
  EXPECT_EQ(prompt.runs, 1);
  // The script has to copy from the folder that was unpacked under the temporary root with this
  // run's UUID.
  EXPECT_THAT(prompt.last_script, ::testing::HasSubstr((tmp_ / ("tarnwick-update-" + std::string(kUuid))).string()));
  EXPECT_TRUE(replaced_by_new());
  struct stat st {};
  ASSERT_EQ(::stat((bundle_ / "Contents/MacOS/tarnwick-desktop").c_str(), &st), 0);
  // 65534 rather than 0: the files were put in place by root but belong to the old bundle's owner.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_THAT(names_in(apps_), ElementsAre("Tarnwick.app"));
  // The temporary folder is removed after a success too, not only after a failure.
  EXPECT_THAT(names_in(tmp_), IsEmpty());
}

TEST_F(ReplaceTest, ACancelledPromptIsPrivilegedAndLeavesNoTemporaryFolder) {
  // EPERM here and EACCES further down: is_permission_error takes both to the administrator route.
  fs_.fail_nth(FileOp::kMakeDirectory, 1, EPERM);
  AnsweringPrompt prompt(privileged::PromptError::cancelled());
  const Status replaced = replace(archive_, bundle_, prompt, seams());
  EXPECT_THAT(replaced, HasMessage("the administrator prompt was cancelled"));
  EXPECT_THAT(replaced, HasContext("step", "Privileged"));
  // A cancelled prompt is not of the kind kFailed, so prompt_failure reports it as permission
  // denied.
  EXPECT_THAT(replaced, HasCode(ErrorCode::kPermissionDenied));
  EXPECT_EQ(prompt.runs, 1);
  EXPECT_EQ(tree_of(bundle_), old_tree_);
  EXPECT_THAT(names_in(tmp_), IsEmpty());

  // A script that fails is an io error with the prompt's text.
  fs_.fail_nth(FileOp::kMakeDirectory, 1, EACCES);
  // The same route with kFailed, which must come out as an io error instead.
  AnsweringPrompt failing(privileged::PromptError::failed(1, ""));
  const Status failed = replace(archive_, bundle_, failing, seams());
  EXPECT_THAT(failed, HasMessage("the script exited 1"));
  EXPECT_THAT(failed, HasCode(ErrorCode::kIo));
  EXPECT_THAT(names_in(tmp_), IsEmpty());
}

TEST_F(ReplaceTest, ABadArchiveOnTheAdministratorRouteNeverReachesThePrompt) {
  fs_.fail_nth(FileOp::kMakeDirectory, 1, EACCES);
  AnsweringPrompt prompt;
  // The archive is unpacked and checked before the script is built, so a bad one ends the run with
  // no prompt shown.
  const Status replaced = replace("not gzip", bundle_, prompt, seams());
  EXPECT_THAT(replaced, HasContext("step", "Unpack"));
  EXPECT_EQ(prompt.runs, 0);
  // The early return from the unpacking still passes the removal of the temporary folder.
  EXPECT_THAT(names_in(tmp_), IsEmpty());
}

// As a user who may not write the bundle's folder: the refusal comes from
// the system, not from a fault the test armed.
class ReplaceAsNobodyTest : public RunAsNobodyTest {};

// The body runs in two processes: the parent lays out the files, the child acts as a user without
// rights to them, and the parent then checks what is on disk.
TEST_F(ReplaceAsNobodyTest, TheSystemsRefusalTakesTheAdministratorRoute) {
  const std::filesystem::path apps = folder() / "apps";
  const std::filesystem::path tmp = folder() / "tmp";
  const std::filesystem::path bundle = apps / "Tarnwick.app";
  if (!core::storage::test_support::RunAsNobody::in_child()) {
    write_file(bundle / "Contents/Info.plist", "old plist");
    write_file(bundle / "Contents/MacOS/tarnwick-desktop", "old program");
    std::filesystem::create_directories(tmp);
    // The child has to make its temporary folder here; chmod sets the bits whatever the umask is.
    // apps is left as the parent made it, so the staging folder is refused there.
    ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
    write_file(folder() / "archive.tgz", make_archive(minimal_bundle()));
    ASSERT_EQ(::chmod((folder() / "archive.tgz").c_str(), 0644), 0);
  }
  if (in_child()) {
    AnsweringPrompt prompt(privileged::PromptError::cancelled());
    // No file system is set, so the refusal comes from the real one.
    ReplaceSeams seams;
    seams.temporary_folder = tmp;
    const Status replaced = replace(read_file(folder() / "archive.tgz"), bundle, prompt, seams);
    EXPECT_THAT(replaced, HasContext("step", "Privileged"));
    EXPECT_EQ(prompt.runs, 1);
    EXPECT_THAT(names_in(tmp), IsEmpty());
    return;
  }
  // Without a child run there is nothing to check.
  if (IsSkipped()) return;
  EXPECT_EQ(read_file(bundle / "Contents/MacOS/tarnwick-desktop"), "old program");
  EXPECT_THAT(names_in(apps), ElementsAre("Tarnwick.app"));
}

// The permission bits with set-id and sticky included, of the entry itself and not of what a link
// points to.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A bundle whose own folder is read-only and that holds a read-only folder
// and one that refuses everyone, as an archive may well make them.
std::vector<test_support::Entry> read_only_bundle(bool with_executable = true) {
  using test_support::dir;
  using test_support::Entry;
  using test_support::file;
  // The 0555 and 0000 folders come before the files in them. A user held to the mode bits could
  // not add those files if a folder already had its final bits, so this order also tests the
  // unpacking.
  std::vector<Entry> entries = {
      Entry{"Tarnwick.app", "dir", "", "", 0555},
      dir("Tarnwick.app/Contents"),
      file("Tarnwick.app/Contents/Info.plist", "<plist/>"),
      dir("Tarnwick.app/Contents/MacOS"),
      Entry{"Tarnwick.app/Contents/Resources", "dir", "", "", 0555},
      file("Tarnwick.app/Contents/Resources/icon", "icon"),
      Entry{"Tarnwick.app/Contents/Sealed", "dir", "", "", 0000},
      file("Tarnwick.app/Contents/Sealed/data", "data"),
  };
  // Left out, the archive still unpacks but is refused at Check, which leaves a full staging
  // folder with sealed folders to remove.
  if (with_executable)
    entries.push_back(Entry{"Tarnwick.app/Contents/MacOS/tarnwick-desktop", "file", "new", "", 0755});
  return entries;
}

// As the bundle's owner, who may write its folder but is refused what the
// bundle's own bits refuse: every route leaves nothing beside the bundle.
TEST_F(ReplaceAsNobodyTest, ReadOnlyFoldersInsideAndAtTheRootLeaveNothingBehindThroughUpdates) {
  const std::filesystem::path apps = folder() / "apps";
  const std::filesystem::path bundle = apps / "Tarnwick.app";
  if (!core::storage::test_support::RunAsNobody::in_child()) {
    std::filesystem::create_directories(apps);
    // Lets the child make the staging folder beside the bundle, so that the exchange and the
    // renames run without an administrator.
    ASSERT_EQ(::chown(apps.c_str(), 65534, 65534), 0);
    write_file(folder() / "read-only.tgz", make_archive(read_only_bundle()));
    write_file(folder() / "no-executable.tgz", make_archive(read_only_bundle(/*with_executable=*/false)));
    for (const char* name : {"read-only.tgz", "no-executable.tgz"}) {
      ASSERT_EQ(::chmod((folder() / name).c_str(), 0644), 0);
    }
  }
  if (in_child()) {
    // Written by the child so that it owns the old bundle, as changing a folder's bits requires.
    write_file(bundle / "Contents/Info.plist", "old plist");
    write_file(bundle / "Contents/MacOS/tarnwick-desktop", "old program");
    const std::string archive = read_file(folder() / "read-only.tgz");
    AnsweringPrompt prompt;
    ReplaceSeams renames;
    // Forces the renames on a volume that could exchange.
    renames.declares_swap = [](const std::filesystem::path&) { return std::optional<bool>(false); };

    // By exchange over a writable bundle, by exchange over the read-only
    // one the first update put there, then by renames.
    for (const ReplaceSeams& seams : {ReplaceSeams{}, ReplaceSeams{}, renames}) {
      ASSERT_THAT(replace(archive, bundle, prompt, seams), IsOk());
      // In the second and third rounds the old bundle is itself read-only with a 0000 folder
      // inside, and it must be removed all the same.
      EXPECT_THAT(names_in(apps), ElementsAre("Tarnwick.app"));
      // The folder was 0755 while it moved; 0555 shows that its bits were given back on this
      // route.
      EXPECT_EQ(mode_of(bundle), 0555u);
      EXPECT_EQ(mode_of(bundle / "Contents/Resources"), 0555u);
      EXPECT_EQ(mode_of(bundle / "Contents/Sealed"), 0000u);
    }
    // Refused at Check once everything is unpacked, folders' bits included.
    const Status refused = replace(read_file(folder() / "no-executable.tgz"), bundle, prompt);
    EXPECT_THAT(refused, HasContext("step", "Check"));
    EXPECT_THAT(names_in(apps), ElementsAre("Tarnwick.app"));
    // The program from the rounds before is still there: the refused archive did not touch the
    // installed bundle.
    EXPECT_EQ(read_file(bundle / "Contents/MacOS/tarnwick-desktop"), "new");
    return;
  }
  if (IsSkipped()) return;
  EXPECT_THAT(names_in(apps), ElementsAre("Tarnwick.app"));
}

// What an earlier version left (it could not remove read-only folders or
// trees too deep for one path) goes at the next start.
TEST_F(ReplaceAsNobodyTest, TheSweepRemovesReadOnlyAndDeepLeftoversAndFollowsNoLink) {
  const std::filesystem::path apps = folder() / "apps";
  if (!core::storage::test_support::RunAsNobody::in_child()) {
    std::filesystem::create_directories(apps);
    ASSERT_EQ(::chown(apps.c_str(), 65534, 65534), 0);
  }
  if (in_child()) {
    const std::filesystem::path bundle = apps / "Tarnwick.app";
    write_file(bundle / "Contents/Info.plist", "installed");
    // Somewhere else, read-only, reached through a link in a leftover.
    const std::filesystem::path elsewhere = apps / "elsewhere";
    write_file(elsewhere / "kept", "kept");
    // Read-only, so that a sweep following the link would show: it would have to change these bits
    // to empty the folder.
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0555), 0);

    const std::filesystem::path old_bundle = apps / ".Tarnwick.app.tw-update-0123456789abcdef0123456789abcdef";
    write_file(old_bundle / "Tarnwick.app/Contents/Resources/icon", "icon");
    write_file(old_bundle / "Tarnwick.app/Contents/Sealed/data", "data");
    std::filesystem::create_directory_symlink(elsewhere, old_bundle / "Tarnwick.app/Contents/Frameworks");
    // The bits go on after the contents are written, since the child could not add files to these
    // folders afterwards.
    ASSERT_EQ(::chmod((old_bundle / "Tarnwick.app/Contents/Resources").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((old_bundle / "Tarnwick.app/Contents/Sealed").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((old_bundle / "Tarnwick.app").c_str(), 0555), 0);

    // Fifty folders of a hundred characters: longer than any one path may
    // be, built one folder at a time; one of them read-only.
    const std::filesystem::path deep = apps / ".Tarnwick.app.tw-previous-ffffffffffffffffffffffffffffffff";
    std::filesystem::create_directory(deep);
    int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(100, 'd');
    // Keeps a descriptor of one folder in the middle, to take its write bit away once everything
    // below it is built.
    int halfway = -1;
    for (int depth = 0; depth < 50; ++depth) {
      ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << depth;
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      // At depth 25 the descriptor is the folder 25 levels down, made and opened in the round
      // before; it is kept instead of closed.
      if (depth == 25) {
        halfway = fd;
      } else {
        ::close(fd);
      }
      fd = next;
      ASSERT_GE(fd, 0) << depth;
      // Here fd is already the same folder that becomes halfway in the next round, so the
      // read-only folder gets two sub-folders: the next level down and this 0000 one.
      if (depth == 24) {
        ASSERT_EQ(::mkdirat(fd, "beside", 0000), 0);
      }
    }
    const int bottom = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(bottom, 0);
    ::close(bottom);
    ::close(fd);
    // Last, because a read-only folder would have refused both of its sub-folders.
    ASSERT_EQ(::fchmod(halfway, 0555), 0);
    ::close(halfway);
    // Each level adds 100 characters and a slash, so 50 of them add 5050. The check makes sure
    // that the tree really is beyond a single path.
    ASSERT_GT(deep.native().size() + 50 * 101, static_cast<size_t>(PATH_MAX));

    // The exchanged-out bundle and the deep tree; "elsewhere" does not have the name of a leftover
    // and is not counted.
    EXPECT_EQ(sweep(bundle), 2u);
    EXPECT_THAT(names_in(apps), ElementsAre("Tarnwick.app", "elsewhere"));
    EXPECT_EQ(read_file(elsewhere / "kept"), "kept");
    // Unchanged bits show that the link was removed as a link.
    EXPECT_EQ(mode_of(elsewhere), 0555u);
    return;
  }
  if (IsSkipped()) return;
  EXPECT_THAT(names_in(apps), ElementsAre("Tarnwick.app", "elsewhere"));
}

TEST(SweepTest, RemovesOnlyTheLeftoversOfThisBundle) {
  testing::TempDir apps;
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const std::filesystem::path bundle = apps / "Tarnwick.app";
  write_file(bundle / "Contents/Info.plist", "installed");
  const std::vector<std::string> removed = {
      ".Tarnwick.app.tw-update-" + hex,
      ".Tarnwick.app.tw-previous-" + hex,
  };
  // Each name but the bundle's misses the pattern in one way: a digit too few or too many,
  // uppercase digits, dashes, another bundle's name, no leading dot, an unknown prefix, and the
  // name used in the temporary folder.
  const std::vector<std::string> kept = {
      "Tarnwick.app",
      ".Tarnwick.app.tw-update-" + hex.substr(1),
      ".Tarnwick.app.tw-update-" + hex + "0",
      ".Tarnwick.app.tw-update-0123456789ABCDEF0123456789abcdef",
      ".Tarnwick.app.tw-update-01234567-89ab-cdef-0123-456789abcdef",
      ".Other.app.tw-update-" + hex,
      "Tarnwick.app.tw-update-" + hex,
      ".Tarnwick.app.tw-other-" + hex,
      "tarnwick-update-" + hex,
  };
  // One leftover is a folder with contents and the other a plain file, as the sweep goes by name
  // and not by kind.
  write_file(apps / removed[0] / "Contents/Info.plist", "old bundle");
  write_file(apps / removed[1], "a file");
  for (const std::string& name : kept) {
    // The bundle is already a folder, so no file can be written under its name.
    if (name != "Tarnwick.app") write_file(apps / name, "keep");
  }
  // A matching link goes, and what it points to stays.
  const std::string link = ".Tarnwick.app.tw-previous-ffffffffffffffffffffffffffffffff";
  const std::filesystem::path target = apps / "elsewhere";
  write_file(target / "kept", "kept");
  std::filesystem::create_directory_symlink(target, apps / link);

  // The two names in `removed` and the matching link.
  EXPECT_EQ(sweep(bundle), 3u);
  std::vector<std::string> left = kept;
  left.push_back("elsewhere");
  // The names are compared in order, so the expected ones are sorted after "elsewhere" is added.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names_in(apps.path()), left);
  EXPECT_EQ(read_file(target / "kept"), "kept");
}

TEST(SweepTest, CountsOnlyRemovalsThatSucceeded) {
  testing::TempDir apps;
  const std::filesystem::path bundle = apps / "Tarnwick.app";
  write_file(apps / ".Tarnwick.app.tw-update-00000000000000000000000000000000", "x");
  write_file(apps / ".Tarnwick.app.tw-update-11111111111111111111111111111111", "x");
  FaultInjectingFileSystem fs;
  // Fails the final removal of whichever leftover comes first. The sweep goes on to the other, so
  // the count is 1 and one name stays, without the test depending on the order.
  fs.fail_nth(FileOp::kRemove, 1, EACCES);
  EXPECT_EQ(sweep(bundle, &fs), 1u);
  EXPECT_EQ(names_in(apps.path()).size(), 1u);
  // No bundle name can be split off, and in the next case the folder cannot be listed: both count
  // as nothing removed, not as an error.
  EXPECT_EQ(sweep("/"), 0u);
  EXPECT_EQ(sweep(apps / "missing" / "Tarnwick.app"), 0u);
}

}  // namespace
}  // namespace tarnwick::bundle_replace
