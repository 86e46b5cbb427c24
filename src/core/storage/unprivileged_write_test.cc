// Permission cases. Tests run as root here, and root writes anywhere, so each
// case runs its writes again in a child process as the unprivileged user
// nobody (setpriv) and checks the files left behind as root afterwards.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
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
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using ::testing::ElementsAre;

constexpr char kChildFolder[] = "TARNWICK_STORAGE_UNPRIVILEGED_FOLDER";
constexpr char kSetpriv[] = "/usr/bin/setpriv";

// The folder prepared by the parent, when this process is the child.
const char* child_folder() { return std::getenv(kChildFolder); }

enum class ChildOutcome { kPassed, kFailed, kCannotRun };

// Runs the current test again as nobody, with `folder` handed over; the
// child's output is added to the failure message.
ChildOutcome run_current_test_as_nobody(const std::filesystem::path& folder, std::string* output) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ChildOutcome::kCannotRun;

  std::array<int, 2> pipe_ends{};
  if (::pipe(pipe_ends.data()) != 0) return ChildOutcome::kCannotRun;
  const pid_t pid = ::fork();
  if (pid < 0) return ChildOutcome::kCannotRun;
  if (pid == 0) {
    ::dup2(pipe_ends[1], 1);
    ::dup2(pipe_ends[1], 2);
    ::close(pipe_ends[0]);
    ::setenv(kChildFolder, folder.c_str(), 1);
    ::execl(kSetpriv, kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", self.c_str(), filter.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return ChildOutcome::kFailed;
  if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) return ChildOutcome::kCannotRun;
  if (output->find("[  PASSED  ] 1 test") == std::string::npos) return ChildOutcome::kFailed;
  return WEXITSTATUS(status) == 0 ? ChildOutcome::kPassed : ChildOutcome::kFailed;
}

// A folder tree nobody can reach: the test's folder opened up to 0755.
class UnprivilegedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (child_folder() != nullptr) return;
    if (::geteuid() != 0) GTEST_SKIP() << "NOTICE: permission cases need root to switch to an unprivileged user";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "NOTICE: setpriv is missing, permission cases not run";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  }

  // In the parent: runs the child and answers false (the caller then checks
  // what is on disk). In the child: answers true.
  bool in_child() {
    if (child_folder() != nullptr) return true;
    std::string output;
    switch (run_current_test_as_nobody(dir_.path(), &output)) {
      case ChildOutcome::kPassed:
        break;
      case ChildOutcome::kFailed:
        ADD_FAILURE() << "the unprivileged run failed:\n" << output;
        break;
      case ChildOutcome::kCannotRun:
        skip("NOTICE: could not run the test binary as nobody (is its folder readable?):\n" + output);
        break;
    }
    return false;
  }

  // Records the skip for the running test; the caller returns.
  static void skip(const std::string& notice) { GTEST_SKIP() << notice; }

  std::filesystem::path folder() const { return child_folder() != nullptr ? child_folder() : dir_.path(); }

  TempDir dir_;
};

// A folder of root's, 0755: nobody may not create anything in it.
TEST_F(UnprivilegedWriteTest, FolderWithoutWritePermission) {
  if (child_folder() == nullptr) write_file(dir_ / "locked" / "tarnwick.yaml", "old");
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
  if (child_folder() == nullptr) {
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
