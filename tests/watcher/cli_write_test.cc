// A ticket written by the command line tool, a process of its own, reaches
// a watched engine as one outside change attributed to the agent that ran
// the tool.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/model/activity_summary.h"
#include "watcher/watch_test_support.h"
#include "watcher/watched_engine.h"

// Runs the command line tool as a child process on the fixture's project while an engine in the
// test process watches the same folder. The ticket is written before the engine starts, so the
// tool's comment is the one change made under watch. The test then compares the recorded events
// with the file the tool left behind.
extern char** environ;

namespace tarnwick::watcher {
namespace {

using namespace test_support;
using ::testing::HasSubstr;

// Returns the tool's exit code, or -1 when it could not be spawned or was ended by a signal.
int run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), TARNWICK_CLI_BINARY);
  std::vector<char*> argv;
  // These pointers borrow the strings in args, so args must not change until the spawn call has
  // returned.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 alone is redirected, so the tool's error output still shows in the test log.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliWriteTest : public ProjectFixture {};

TEST_F(CliWriteTest, CommentFromTheToolArrivesAttributedToItsAgent) {
  const std::string key = write_outside_ticket("Fix the build");
  engine::EngineAdapters adapters;
  adapters.wake = std::make_shared<engine::SilentWake>();
  Result<std::shared_ptr<engine::ProjectEngine>> engine = start_watched_engine(entry(), sink_.sink(), adapters);
  ASSERT_THAT(engine, IsOk());

  ASSERT_EQ(run_tool({"ticket", "edit", key, "--comment", "Fixed in the tool", "--agent-id", "codex-7", "--path",
                      root_.string()}),
            0);
  ASSERT_TRUE(sink_.wait_for("ticketChanged", 1));
  // The wait above returns at the first event; this pause gives a surplus one time to arrive and
  // fail the counts below.
  std::this_thread::sleep_for(600ms);
  const std::vector<model::TicketChanged> changes = sink_.of<model::TicketChanged>();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(sink_.types().size(), 1u);
  ASSERT_TRUE(changes[0].attribution.has_value());
  EXPECT_THAT(model::to_json(*changes[0].attribution).dump(), HasSubstr("codex-7"));
  EXPECT_EQ(hash_of(changes[0].ticket), storage::content_hash(read(ticket_path(key))));
}

}  // namespace
}  // namespace tarnwick::watcher
