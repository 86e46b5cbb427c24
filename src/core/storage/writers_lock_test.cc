#include "core/storage/writers_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Who waits for whom: a second taker of one folder's lock, while the first
// still holds it, has it at once or is told the lock is busy.
TEST(WritersLockTest, ReadersShareTheLockAndAWriterHasItAlone) {
  struct Case {
    const char* name;
    LockMode first;
    LockMode second;
    bool second_held;
  };
  const Case cases[] = {
      {"reader beside a reader", LockMode::kShared, LockMode::kShared, true},
      {"reader beside a writer", LockMode::kExclusive, LockMode::kShared, false},
      {"writer beside a reader", LockMode::kShared, LockMode::kExclusive, false},
      {"writer beside a writer", LockMode::kExclusive, LockMode::kExclusive, false},
  };
  ::tarnwick::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WritersLock first(LockKind::kTicket, dir.path(), c.first, milliseconds(0));
    ASSERT_TRUE(first.held());
    {
      const WritersLock second(LockKind::kTicket, dir.path(), c.second, milliseconds(0));
      EXPECT_EQ(second.held(), c.second_held);
      EXPECT_EQ(second.busy(), !c.second_held);
    }
    // Another kind of lock on the same folder is another lock.
    const WritersLock other(LockKind::kProjectFile, dir.path(), LockMode::kExclusive, milliseconds(0));
    EXPECT_TRUE(other.held());
  }
  const WritersLock after(LockKind::kTicket, dir.path(), LockMode::kExclusive, milliseconds(0));
  EXPECT_TRUE(after.held()) << "each lock let go with its holder";
}

// The lock folder is the user's alone: made 0700, its files 0600, and closed
// up again when someone opened it to others.
TEST(WritersLockTest, TheLockFolderAndItsFilesAreTheUsersAlone) {
  const fs::path folder = lock_folder();
  ::tarnwick::testing::TempDir dir;
  {
    const WritersLock lock(LockKind::kTicket, dir.path(), LockMode::kExclusive, milliseconds(0));
    ASSERT_TRUE(lock.held());
  }
  EXPECT_EQ(mode_of(folder), 0700u);
  for (const auto& entry : fs::directory_iterator(folder)) EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();

  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const WritersLock lock(LockKind::kTicket, dir.path(), LockMode::kExclusive, milliseconds(0));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(mode_of(folder), 0700u);
}

// A folder gone is no lock to wait for: its writer goes on to say the file
// is gone, never that it is busy.
TEST(WritersLockTest, AFolderThatIsNotThereHasNoLock) {
  ::tarnwick::testing::TempDir dir;
  const WritersLock lock(LockKind::kTicket, dir.path() / "gone", LockMode::kExclusive, milliseconds(0));
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(lock.busy());
}

}  // namespace
}  // namespace tarnwick::core::storage
