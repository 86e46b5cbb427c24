// Removing a leftover whose owner changes it while it is removed.
#include "bundle_replace/remove_tree.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// Something mounted for the length of a test, taken off again at its end.
class Mounted {
 public:
  Mounted() = default;
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  ~Mounted() {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) (void)::umount2(it->c_str(), MNT_DETACH);
  }

  // A small tmpfs (`from` empty) or `from` bound at `target`; the errno
  // when the system does not let this process mount.
  int mount(const std::filesystem::path& target, const std::filesystem::path& from = {}) {
    std::filesystem::create_directories(target);
    const int done = from.empty() ? ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=1m")
                                  : ::mount(from.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
    if (done != 0) return errno;
    targets_.push_back(target);
    return 0;
  }

 private:
  std::vector<std::filesystem::path> targets_;
};

// What was mounted inside a leftover (or on it) belongs to that file
// system: the removal takes what is the leftover's own around it and
// leaves the mounted folder and everything in it.
TEST(RemoveTreeTest, NeverCrossesIntoAnotherMount) {
  struct Case {
    const char* what;
    const char* mount_at;  // in the leftover ("" : the leftover itself)
    bool bind;             // a folder of the same file system bound in, else a tmpfs
  };
  const Case cases[] = {
      {"a tmpfs deep inside", "a/b/mounted", false},
      {"a folder bound in from beside the leftover", "bound", true},
      {"a tmpfs on the leftover itself", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir top;
    const std::filesystem::path leftover = top / "leftover";
    const std::filesystem::path target = std::string(c.mount_at).empty() ? leftover : leftover / c.mount_at;
    const std::filesystem::path source = top / "elsewhere";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(leftover);
    Mounted mounted;
    if (const int error = mounted.mount(target, c.bind ? source : std::filesystem::path()); error != 0) {
      GTEST_SKIP() << "this process may not mount here: " << std::strerror(error);
    }
    write_file(target / "theirs/file", "kept");
    ASSERT_EQ(::chmod((target / "theirs").c_str(), 0500), 0);
    if (!std::string(c.mount_at).empty()) {
      write_file(leftover / "own", "goes");
      write_file(leftover / "a/own", "goes");
    }

    EXPECT_FALSE(remove_tree(core::storage::system_file_system(), leftover));

    EXPECT_EQ(read_file(target / "theirs/file"), "kept");
    EXPECT_EQ(bits_of(target / "theirs"), 0500u);
    EXPECT_FALSE(std::filesystem::exists(leftover / "own"));
    EXPECT_FALSE(std::filesystem::exists(leftover / "a/own"));
  }
}

}  // namespace
}  // namespace tarnwick::bundle_replace
