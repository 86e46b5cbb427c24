// What an accepted archive becomes on disk.
#include "bundle_replace/unpack.h"

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bundle_replace/archive_test_support.h"
#include "bundle_replace/elf_target.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::bundle_replace {
namespace {

using core::storage::test_support::RunAsNobody;
using test_support::dir;
using test_support::Entry;
using test_support::file;
using test_support::hardlink;
using test_support::make_archive;
using test_support::minimal_bundle;
using test_support::symlink;
using testing::HasContext;
using testing::HasMessage;
using testing::IsOk;
using testing::read_file;

using test_support::kArchiveTime;

struct stat stat_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(UnpackTest, WritesFilesFoldersAndLinksWithTheirBitsAndTimes) {
  std::vector<Entry> entries = minimal_bundle("Tarnwick.app");
  const std::vector<Entry> more = {
      Entry{"Tarnwick.app/Contents/MacOS/helper", "file", "setuid", "", 06755},
      dir("Tarnwick.app/Contents/Frameworks"),
      // Four components: the depth starts at 2, so two ".." reach the
      // bundle folder, which is allowed; the rest need not exist.
      symlink("Tarnwick.app/Contents/Frameworks/readme", "../../README"),
      symlink("Tarnwick.app/Contents/Current", "MacOS"),
      hardlink("Tarnwick.app/Contents/MacOS/tarnwick", "Tarnwick.app/Contents/MacOS/tarnwick-desktop"),
      // A read-only folder with a file in it: its bits come last.
      Entry{"Tarnwick.app/Contents/Resources", "dir", "", "", 0555},
      file("Tarnwick.app/Contents/Resources/icon", "png"),
  };
  entries.insert(entries.end(), more.begin(), more.end());
  testing::TempDir staging;

  const Result<std::filesystem::path> bundle = unpack_and_check(make_archive(entries), staging.path());
  ASSERT_THAT(bundle, IsOk());
  EXPECT_EQ(*bundle, staging / "Tarnwick.app");
  const std::filesystem::path contents = *bundle / "Contents";
  EXPECT_EQ(read_file(contents / "Info.plist"), "<plist/>");
  EXPECT_EQ(stat_of(contents / "MacOS/tarnwick-desktop").st_mode & 07777, 0755u);
  EXPECT_EQ(stat_of(contents / "MacOS/helper").st_mode & 07777, 06755u);
  EXPECT_EQ(stat_of(contents / "MacOS/helper").st_mtime, kArchiveTime);
  EXPECT_EQ(std::filesystem::read_symlink(contents / "Frameworks/readme"), "../../README");
  EXPECT_EQ(std::filesystem::read_symlink(contents / "Current"), "MacOS");
  EXPECT_EQ(stat_of(contents / "MacOS/tarnwick").st_ino, stat_of(contents / "MacOS/tarnwick-desktop").st_ino);
  EXPECT_EQ(stat_of(contents / "Resources").st_mode & 07777, 0555u);
  EXPECT_EQ(stat_of(contents / "Resources").st_mtime, kArchiveTime);
  EXPECT_EQ(read_file(contents / "Resources/icon"), "png");
  ::chmod((contents / "Resources").c_str(), 0755);
}

// A later entry of the same name replaces the file there instead of
// writing into it, so a file hard-linked to it keeps its bytes.
TEST(UnpackTest, ALaterEntryReplacesTheFileRatherThanWritingIntoIt) {
  std::vector<Entry> entries = minimal_bundle("Tarnwick.app");
  entries.push_back(file("Tarnwick.app/a", "first"));
  entries.push_back(hardlink("Tarnwick.app/b", "Tarnwick.app/a"));
  entries.push_back(file("Tarnwick.app/a", "second"));
  testing::TempDir staging;
  ASSERT_THAT(unpack_and_check(make_archive(entries), staging.path()), IsOk());
  EXPECT_EQ(read_file(staging / "Tarnwick.app/a"), "second");
  EXPECT_EQ(read_file(staging / "Tarnwick.app/b"), "first");
}

// The executable may be a link to a file elsewhere in the bundle.
TEST(UnpackTest, AnExecutableThatIsALinkCounts) {
  const std::vector<Entry> entries = {dir("Tarnwick.app"), file("Tarnwick.app/Contents/Info.plist"),
                                      file("Tarnwick.app/Contents/Resources/run"),
                                      symlink("Tarnwick.app/Contents/MacOS/run", "../Resources/run")};
  testing::TempDir staging;
  EXPECT_THAT(unpack_and_check(make_archive(entries), staging.path()), IsOk());
}

// An ELF executable built for this machine passes the check that refuses
// another machine's, and so does one that is not ELF at all.
TEST(UnpackTest, AnExecutableOfThisMachineOrAScriptCounts) {
  std::vector<Entry> entries = minimal_bundle("Tarnwick.app");
  entries.push_back(
      Entry{"Tarnwick.app/Contents/MacOS/tarnwick", "file", test_support::elf_header_of_this_program(), "", 0755});
  entries.push_back(Entry{"Tarnwick.app/Contents/MacOS/launcher", "file", "#!/bin/sh\nexec true\n", "", 0755});
  testing::TempDir staging;
  EXPECT_THAT(unpack_and_check(make_archive(entries), staging.path()), IsOk());
}

// A bundle whose executable is built for a machine other than this one.
std::string foreign_bundle() {
  const std::optional<ElfTarget> here = running_elf_target();
  const uint16_t machine = here && here->machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
  const ElfTarget elsewhere{ELFCLASS64, ELFDATA2LSB, machine};
  std::vector<Entry> entries = minimal_bundle("Tarnwick.app");
  entries.push_back(
      Entry{"Tarnwick.app/Contents/MacOS/tarnwick", "file", test_support::elf_header_for(elsewhere), "", 0755});
  return make_archive(entries);
}

constexpr char kOtherMachine[] =
    "the archive's bundle has an executable built for another machine: Contents/MacOS/tarnwick";

// Without knowing its own machine, the program cannot tell a bundle that
// runs here from one that does not, so it takes none.
TEST(UnpackTest, AProgramThatDoesNotKnowItsMachineTakesNoBundle) {
  for (const std::string& archive : {make_archive(minimal_bundle("Tarnwick.app")), foreign_bundle()}) {
    testing::TempDir staging;
    const Result<std::filesystem::path> unpacked = unpack_and_check(archive, staging.path(), std::nullopt);
    EXPECT_THAT(unpacked, HasContext("step", "Check"));
    EXPECT_THAT(unpacked, HasMessage("this program does not know the machine it was built for, so the archive's "
                                     "executables cannot be checked"));
  }
}

// A program installed so that its users may run it but not read it (mode
// 0711) still knows the machine it was built for, and refuses another's
// bundle: run as nobody from such a copy of this test program.
TEST(UnpackTest, AProgramItsUserCannotReadStillRefusesAnotherMachinesBundle) {
  if (RunAsNobody::in_child()) {
    ASSERT_NE(::access("/proc/self/exe", R_OK), 0) << "this copy of the program is readable";
    testing::TempDir staging;
    const Result<std::filesystem::path> unpacked = unpack_and_check(foreign_bundle(), staging.path());
    EXPECT_THAT(unpacked, HasContext("step", "Check"));
    EXPECT_THAT(unpacked, HasMessage(kOtherMachine));
    return;
  }
  if (const std::string reason = RunAsNobody::cannot_run_reason(); !reason.empty()) GTEST_SKIP() << reason;
  testing::TempDir folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const std::filesystem::path copy = folder / "unreadable_test";
  std::filesystem::copy_file("/proc/self/exe", copy);
  ASSERT_EQ(::chmod(copy.c_str(), 0711), 0);
  std::string output;
  const RunAsNobody::Outcome outcome = RunAsNobody::run(folder.path(), &output, copy);
  if (outcome == RunAsNobody::Outcome::kCannotRun) GTEST_SKIP() << "NOTICE: could not run as nobody:\n" << output;
  EXPECT_EQ(outcome, RunAsNobody::Outcome::kPassed) << output;
}

}  // namespace
}  // namespace tarnwick::bundle_replace
