/*
 * Starts a real /bin/sh through spawn_detached and has it report, in files of a temporary folder,
 * what it was given. The test reads the child's standard error to its end, waits for the child,
 * and only then opens the files, so they are complete. The script relies on /proc for its session
 * and descriptors. A second test covers a program that does not exist.
 */
#include "support/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick::support {
namespace {

// The child writes down what it was given: its session, its descriptors,
// what its standard input reads, an environment variable; and says
// something on each output.
constexpr char kReport[] =
    "echo \"$(cut -d' ' -f6 /proc/$$/stat) $$\" > \"$1/session\"; ls /proc/$$/fd > \"$1/fds\"; "
    "cat > \"$1/input\"; echo \"${SPAWN_TEST:-unset}\" > \"$1/environment\"; echo out; echo error >&2";

// A folder of the test's own, removed with everything in it at the end.
class Folder {
 public:
  Folder() {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable string. On failure path_ stays
    // empty, which the test checks and which keeps the destructor from removing anything.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-spawn-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string read(const char* name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(SpawnDetachedTest, TheChildHasItsOwnSessionNoInputAndNothingElseOfOurs) {
  const Folder dir;
  ASSERT_FALSE(dir.path().empty());
  const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 3);
  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made as its standard error does
  // not carry the flag.
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  const std::vector<std::string> environment = {"SPAWN_TEST=given"};
  ChildSetup setup;
  setup.output_to_null = true;
  setup.error_to = pipe_ends[1];
  setup.environment = &environment;

  const std::variant<pid_t, SpawnFailure> started =
      spawn_detached("/bin/sh", {"sh", "-c", kReport, "sh", dir.path().string()}, setup);
  ::close(pipe_ends[1]);
  ASSERT_TRUE(std::holds_alternative<pid_t>(started));
  // Reading ends only when no write end is left open, which is why this process closed its own
  // first.
  std::string error_output;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) error_output.append(buffer, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  const int status = wait_for(std::get<pid_t>(started));
  ::close(leaked);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string session = dir.read("session");
  const size_t blank = session.find(' ');
  // The file holds the session and the process id. For "812 812" and a newline, the blank is at 3
  // and 8 - 3 - 2 = 3 characters are taken after it, without the newline. Equal ids mean that the
  // child leads its session.
  EXPECT_EQ(session.substr(0, blank), session.substr(blank + 1, session.size() - blank - 2)) << session;
  // The listing's own descriptor may show too; ours may not.
  const std::string fds = dir.read("fds");
  // The newlines make this a whole-line match: looking for 3 does not find 13.
  EXPECT_EQ(("\n" + fds).find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << fds;
  EXPECT_EQ(dir.read("input"), "");
  EXPECT_EQ(dir.read("environment"), "given\n");
  EXPECT_EQ(error_output, "error\n");
}

TEST(SpawnDetachedTest, AProgramThatIsNotThereIsAFailedStart) {
  const std::variant<pid_t, SpawnFailure> started = spawn_detached("/nonexistent/program", {"program"});
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(started));
  EXPECT_FALSE(std::get<SpawnFailure>(started).preparing);
  EXPECT_EQ(std::get<SpawnFailure>(started).error, ENOENT);
}

}  // namespace
}  // namespace tarnwick::support
