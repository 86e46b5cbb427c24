#include "support/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <variant>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::support {
namespace {

// The child writes down what it was given: its session, its descriptors,
// what its standard input reads, an environment variable; and says
// something on each output.
constexpr char kReport[] =
    "echo \"$(cut -d' ' -f6 /proc/$$/stat) $$\" > \"$1/session\"; ls /proc/$$/fd > \"$1/fds\"; "
    "cat > \"$1/input\"; echo \"${SPAWN_TEST:-unset}\" > \"$1/environment\"; echo out; echo error >&2";

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(SpawnDetachedTest, TheChildHasItsOwnSessionNoInputAndNothingElseOfOurs) {
  testing::TempDir dir;
  const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 3);
  int pipe_ends[2];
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
  std::string error_output;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) error_output.append(buffer, static_cast<size_t>(n));
  ::close(pipe_ends[0]);
  const int status = wait_for(std::get<pid_t>(started));
  ::close(leaked);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string session = testing::read_file(dir / "session");
  const size_t blank = session.find(' ');
  EXPECT_EQ(session.substr(0, blank), session.substr(blank + 1, session.size() - blank - 2)) << session;
  // The listing's own descriptor may show too; ours may not.
  const std::string fds = testing::read_file(dir / "fds");
  EXPECT_EQ(("\n" + fds).find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << fds;
  EXPECT_EQ(testing::read_file(dir / "input"), "");
  EXPECT_EQ(testing::read_file(dir / "environment"), "given\n");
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
