// A write onto a full volume: a 64 KiB tmpfs is mounted for the test where
// the process may mount one; elsewhere the case is skipped with a notice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/storage_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using ::testing::ElementsAre;

// Gives each test its own small volume. mounted_ records whether SetUp got that far.
class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    volume_ = dir_ / "small";
    std::filesystem::create_directory(volume_);
    if (::mount("tarnwick-test", volume_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "NOTICE: cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "): the disk-full case was not run";
    }
    // Set only after the mount succeeded: TearDown also runs after a skip, and must not unmount a
    // plain directory then.
    mounted_ = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the volume off the tree even if a descriptor on it is still open. This
    // happens before dir_ is destroyed, since members outlive TearDown.
    if (mounted_) ::umount2(volume_.c_str(), MNT_DETACH);
  }

  TempDir dir_;
  std::filesystem::path volume_;
  bool mounted_ = false;
};

TEST_F(DiskFullTest, WritesThatDoNotFitLeaveTheOldFileAndNoTemporary) {
  const auto target = volume_ / "ticket.md";
  ASSERT_THAT(atomic_write("Saving ticket", target, "old"), IsOk());
  // 256 KiB is four times the volume, so the write fails whatever the three bytes of "old" take
  // up.
  const std::string big(256 * 1024, 'x');

  const Status written = atomic_write("Saving ticket", target, big);
  EXPECT_THAT(written, HasCode(ErrorCode::kIo));
  EXPECT_THAT(written, HasContext("cause", "noSpace"));
  // Stops here on an unexpected success, because the next line reads error().
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().context_value("temporaryPath"), nullptr);

  // The expected hash matches the file, so lack of space is what ends this write, not a hash
  // mismatch.
  EXPECT_THAT(atomic_replace_with_seams(target, big, content_hash("old"), {}), HasContext("cause", "noSpace"));

  EXPECT_EQ(read_file(target), "old");
  EXPECT_THAT(entries_of(volume_), ElementsAre("ticket.md"));
  // The space the failed writes took is given back.
  EXPECT_THAT(atomic_replace_with_seams(target, std::string(32 * 1024, 'y'), content_hash("old"), {}), IsOk());
}

}  // namespace
}  // namespace tarnwick::core::storage
