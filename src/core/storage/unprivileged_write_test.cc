// Permission cases. Tests run as root here, and root writes anywhere, so each
// case runs its writes again in a child process as the unprivileged user
// nobody (setpriv) and checks the files left behind as root afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/run_as_nobody_test_support.h"
#include "core/storage/storage_test_support.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using ::testing::ElementsAre;

using test_support::RunAsNobody;

// Each case's folder is opened up to 0755 so that nobody can reach it.
class UnprivilegedWriteTest : public test_support::RunAsNobodyTest {};

// A folder of root's, 0755: nobody may not create anything in it.
TEST_F(UnprivilegedWriteTest, FolderWithoutWritePermission) {
  if (!RunAsNobody::in_child()) write_file(dir_ / "locked" / "tarnwick.yaml", "old");
  if (in_child()) {
    const auto target = folder() / "locked" / "tarnwick.yaml";
    const Status written = atomic_write("Saving project file", target, "new");
    EXPECT_THAT(written, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(written, HasMessage("Saving project file failed for tarnwick.yaml. The file or the folder it is in is "
                                    "read-only."));
    EXPECT_THAT(written, HasContext("cause", "readOnly"));
    EXPECT_NE(written.error().context_value("temporaryPath"), nullptr);
    EXPECT_THAT(atomic_replace_with_seams(target, "new", content_hash("old"), {}),
                HasCode(ErrorCode::kPermissionDenied));
    return;
  }
  if (IsSkipped()) return;
  EXPECT_EQ(read_file(dir_ / "locked" / "tarnwick.yaml"), "old");
  EXPECT_THAT(entries_of(dir_ / "locked"), ElementsAre("tarnwick.yaml"));
}

// A sticky shared folder (like /tmp) holding root's file: nobody may create
// a temporary file there but may neither rename it over nor exchange it with
// root's file. The temporary file must not stay behind.
TEST_F(UnprivilegedWriteTest, StickyFolderRefusesReplacingAnotherUsersFile) {
  if (!RunAsNobody::in_child()) {
    write_file(dir_ / "shared" / "ticket.md", "old");
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 01777), 0);
  }
  if (in_child()) {
    const auto target = folder() / "shared" / "ticket.md";
    const Status written = atomic_write("Saving ticket", target, "new");
    EXPECT_THAT(written, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_EQ(written.error().context_value("temporaryPath"), nullptr);

    const Status replaced = atomic_replace_with_seams(target, "new", content_hash("old"), {});
    EXPECT_THAT(replaced, HasCode(ErrorCode::kPermissionDenied));
    EXPECT_THAT(replaced,
                HasMessage("Saving ticket failed for ticket.md. The file or the folder it is in is read-only."));
    return;
  }
  if (IsSkipped()) return;
  EXPECT_EQ(read_file(dir_ / "shared" / "ticket.md"), "old");
  EXPECT_THAT(entries_of(dir_ / "shared"), ElementsAre("ticket.md"));
}

}  // namespace
}  // namespace tarnwick::core::storage
