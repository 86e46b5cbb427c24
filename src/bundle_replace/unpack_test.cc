// What an accepted archive becomes on disk.
#include "bundle_replace/unpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bundle_replace/archive_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::bundle_replace {
namespace {

using test_support::dir;
using test_support::Entry;
using test_support::file;
using test_support::hardlink;
using test_support::make_archive;
using test_support::minimal_bundle;
using test_support::symlink;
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

}  // namespace
}  // namespace tarnwick::bundle_replace
