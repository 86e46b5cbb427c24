// Runs the current GoogleTest case again in a child process as the
// unprivileged user nobody (setpriv), for permission and read-only cases:
// tests run as root here, and root reads and writes anywhere.
//
// A case built on RunAsNobodyTest prepares its files in the parent, does
// its work as nobody when in_child() says so (and returns), and checks what
// is on disk as root afterwards:
//
//   TEST_F(SomeTest, Case) {
//     if (!RunAsNobody::in_child()) write_file(dir_ / "x", "old");
//     if (in_child()) { ...as nobody, under folder()...; return; }
//     if (IsSkipped()) return;
//     ...check as root...
//   }
#ifndef TARNWICK_CORE_STORAGE_RUN_AS_NOBODY_TEST_SUPPORT_H_
#define TARNWICK_CORE_STORAGE_RUN_AS_NOBODY_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::core::storage::test_support {

class RunAsNobody {
 public:
  static constexpr char kFolderVariable[] = "TARNWICK_RUN_AS_NOBODY_FOLDER";
  static constexpr char kSetpriv[] = "/usr/bin/setpriv";

  // True in the child process.
  static bool in_child() { return std::getenv(kFolderVariable) != nullptr; }
  // The folder the parent handed over (in the child).
  static std::filesystem::path child_folder() { return std::getenv(kFolderVariable); }

  // Why the cases cannot run here, or empty when they can (in the parent).
  static std::string cannot_run_reason() {
    if (::geteuid() != 0) return "NOTICE: permission cases need root to switch to an unprivileged user";
    if (::access(kSetpriv, X_OK) != 0) return "NOTICE: setpriv is missing, permission cases not run";
    return "";
  }

  enum class Outcome { kPassed, kFailed, kCannotRun };

  // Runs the current test as nobody with `folder` handed over; the child's
  // output goes to `output`. The child runs this test program, or the copy
  // of it at `program`.
  static Outcome run(const std::filesystem::path& folder, std::string* output,
                     const std::filesystem::path& program = {}) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::error_code ec;
    const std::filesystem::path self = program.empty() ? std::filesystem::read_symlink("/proc/self/exe", ec) : program;
    if (ec) return Outcome::kCannotRun;
    std::array<int, 2> pipe_ends{};
    if (::pipe(pipe_ends.data()) != 0) return Outcome::kCannotRun;
    const pid_t pid = ::fork();
    if (pid < 0) return Outcome::kCannotRun;
    if (pid == 0) {
      ::dup2(pipe_ends[1], 1);
      ::dup2(pipe_ends[1], 2);
      ::close(pipe_ends[0]);
      ::setenv(kFolderVariable, folder.c_str(), 1);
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
    if (!WIFEXITED(status)) return Outcome::kFailed;
    if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) return Outcome::kCannotRun;
    if (output->find("[  PASSED  ] 1 test") == std::string::npos) return Outcome::kFailed;
    return WEXITSTATUS(status) == 0 ? Outcome::kPassed : Outcome::kFailed;
  }
};

// The test's folder is opened up to 0755 so that nobody can reach it.
class RunAsNobodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunAsNobody::in_child()) return;
    const std::string reason = RunAsNobody::cannot_run_reason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  }

  // In the parent: runs the child, records its failure or a skip, and
  // answers false. In the child: answers true.
  bool in_child() {
    if (RunAsNobody::in_child()) return true;
    std::string output;
    switch (RunAsNobody::run(dir_.path(), &output)) {
      case RunAsNobody::Outcome::kPassed:
        break;
      case RunAsNobody::Outcome::kFailed:
        ADD_FAILURE() << "the unprivileged run failed:\n" << output;
        break;
      case RunAsNobody::Outcome::kCannotRun:
        skip("NOTICE: could not run the test binary as nobody (is its folder readable?):\n" + output);
        break;
    }
    return false;
  }

  static void skip(const std::string& notice) { GTEST_SKIP() << notice; }

  // Where the work happens: the parent's folder, seen from either side.
  std::filesystem::path folder() const { return RunAsNobody::in_child() ? RunAsNobody::child_folder() : dir_.path(); }

  ::tarnwick::testing::TempDir dir_;
};

}  // namespace tarnwick::core::storage::test_support

#endif  // TARNWICK_CORE_STORAGE_RUN_AS_NOBODY_TEST_SUPPORT_H_
