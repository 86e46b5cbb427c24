// Removing a leftover whose owner changes it while it is removed.
#include "bundle_replace/remove_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::bundle_replace {
namespace {

using testing::read_file;
using testing::write_file;

mode_t bits_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The owner of a planted leftover swaps a read-only folder in it for a hard
// link to a file elsewhere right after the folder was looked at: the bits
// the removal gives go to the folder it looked at, and the file keeps its
// own.
TEST(RemoveTreeTest, AFolderSwappedForAHardLinkAfterTheLookLendsItsBitsToNoFile) {
  testing::TempDir top;
  const std::filesystem::path leftover = top / "leftover";
  const std::filesystem::path outside = top / "outside";
  write_file(outside, "kept");
  ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
  std::filesystem::create_directories(leftover / "sealed");
  ASSERT_EQ(::chmod((leftover / "sealed").c_str(), 02555), 0);

  RemoveTreeSeams seams;
  int swaps = 0;
  seams.after_look = [&](const std::string& name) {
    if (name != "sealed" || swaps++ > 0) return;
    ASSERT_EQ(::rename((leftover / "sealed").c_str(), (top / "moved").c_str()), 0);
    ASSERT_EQ(::link(outside.c_str(), (leftover / "sealed").c_str()), 0);
  };
  (void)remove_tree(core::storage::system_file_system(), leftover, seams);

  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(bits_of(outside), 0600u);
  EXPECT_EQ(read_file(outside), "kept");
  // Only what removing it needs: no set-group-id, nothing for the others.
  EXPECT_EQ(bits_of(top / "moved"), 0700u);
}

}  // namespace
}  // namespace tarnwick::bundle_replace
