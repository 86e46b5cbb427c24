// Eight threads of this process and four other processes create tickets in
// one project at the same moment. Exclusive folder creation is the only
// arbiter between them, so this checks what it promises: every ticket gets
// its own key (and its own number), and no claimed folder is left half-made
// (no bare claim, no empty or extra folder, no temporary file).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/content_hash.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "creator.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace tarnwick::storage_concurrency {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::IsOk;

constexpr int kThreads = 8;
constexpr int kProcesses = 4;
// 60 tickets in all. A writer reads the highest number once and then moves
// up one number per attempt, for at most 64 attempts; a writer held up while
// more than 63 tickets are made would give up with "Could not claim a free
// ticket key" by design, which is not what this test is about.
constexpr int kTicketsPerWriter = 5;

// A helper process that waits for the start byte on its standard input.
struct Child {
  pid_t pid = -1;
  int start_fd = -1;   // write end of its standard input
  int output_fd = -1;  // read end of its standard output
};

Child spawn_creator(const fs::path& root, const std::string& writer) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string count = std::to_string(kTicketsPerWriter);
  std::vector<std::string> args = {TARNWICK_TICKET_CREATOR, root.string(), count, writer};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, TARNWICK_TICKET_CREATOR, &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  child.start_fd = in[1];
  child.output_fd = out[0];
  return child;
}

// Everything the child printed, and its exit status.
std::pair<std::string, int> finish(const Child& child) {
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(child.output_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(child.output_fd);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

constexpr size_t kTotal = static_cast<size_t>((kThreads + kProcesses) * kTicketsPerWriter);

// Lets the threads and the processes create their tickets in the project at
// `root` all at once; answers every key they minted.
void create_at_once(const fs::path& root, std::vector<std::string>* keys) {
  std::vector<Child> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(spawn_creator(root, "process-" + std::to_string(p)));
    ASSERT_GT(children.back().pid, 0) << "could not start " << TARNWICK_TICKET_CREATOR;
  }

  // The threads and the processes are let go together.
  std::barrier start(kThreads + 1);
  std::vector<Result<std::vector<std::string>>> thread_keys(kThreads, std::vector<std::string>{});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      thread_keys[t] = create_tickets(root, kTicketsPerWriter, "thread-" + std::to_string(t));
    });
  }
  start.arrive_and_wait();
  for (const Child& child : children) {
    EXPECT_EQ(::write(child.start_fd, "g", 1), 1);
    ::close(child.start_fd);
  }
  for (std::thread& thread : threads) thread.join();

  for (const auto& result : thread_keys) {
    ASSERT_THAT(result, IsOk());
    keys->insert(keys->end(), result->begin(), result->end());
  }
  for (const Child& child : children) {
    const auto [output, status] = finish(child);
    ASSERT_EQ(status, 0) << output;
    const std::vector<std::string> printed = lines_of(output);
    EXPECT_EQ(printed.size(), static_cast<size_t>(kTicketsPerWriter));
    keys->insert(keys->end(), printed.begin(), printed.end());
  }
}

TEST(ConcurrentCreateTest, EveryWriterGetsItsOwnKeyAndNoClaimIsLeftHalfMade) {
  tarnwick::testing::TempDir project;
  const fs::path root = project.path();
  fs::create_directories(root / ".tarnwick" / "tickets");

  std::vector<std::string> keys;
  ASSERT_NO_FATAL_FAILURE(create_at_once(root, &keys));

  const size_t total = kTotal;
  const std::set<std::string> distinct(keys.begin(), keys.end());
  EXPECT_EQ(keys.size(), total);
  EXPECT_EQ(distinct.size(), total) << "a key was minted twice";
  std::set<uint64_t> numbers;
  for (const std::string& key : distinct) {
    EXPECT_TRUE(core::storage::valid_ticket_key(key)) << key;
    EXPECT_NE(core::storage::kKeySuffixAlphabet.find(key.back()), std::string_view::npos) << key;
    numbers.insert(core::storage::next_sequence_of(key, "TW").value_or(0));
  }
  EXPECT_EQ(numbers.size(), total) << "a number was lettered twice";

  // The tickets folder holds exactly the minted folders, each with exactly
  // its ticket file, which reads as the ticket of that key.
  const fs::path tickets = root / ".tarnwick" / "tickets";
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(tickets)) {
    folders.insert(entry.path().filename().string());
  }
  EXPECT_EQ(folders, distinct);
  for (const std::string& key : distinct) {
    std::vector<std::string> inside;
    for (const fs::directory_entry& entry : fs::directory_iterator(tickets / key)) {
      inside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(inside, std::vector<std::string>{"ticket.md"}) << key;
    Result<core::storage::TicketFile> file =
        core::storage::read_ticket_file_owned_by(tickets / key / "ticket.md", "TW");
    ASSERT_THAT(file, IsOk());
    ASSERT_NE(file->parsed(), nullptr) << key << ": " << file->document.diagnostic();
    EXPECT_EQ(file->parsed()->ticket.key, key);
  }
  Result<std::vector<fs::path>> listed = core::storage::scan_ticket_paths(root);
  ASSERT_THAT(listed, IsOk());
  EXPECT_EQ(listed->size(), total);
}

// Folders of another key beside the tickets (an imported project's) do not
// count for the numbering, however many there are: the writers' numbers are
// one after another from 1, as when the tickets folder held no such folder.
TEST(ConcurrentCreateTest, FoldersOfAnotherKeyDoNotMakeTheNumbersJump) {
  tarnwick::testing::TempDir project;
  const fs::path root = project.path();
  const fs::path tickets = root / ".tarnwick" / "tickets";
  for (int n = 1; n <= 300; ++n) fs::create_directories(tickets / ("OLD-" + std::to_string(n)));

  std::vector<std::string> keys;
  ASSERT_NO_FATAL_FAILURE(create_at_once(root, &keys));

  std::set<uint64_t> numbers;
  for (const std::string& key : keys) numbers.insert(core::storage::next_sequence_of(key, "TW").value_or(0));
  std::set<uint64_t> one_after_another;
  for (uint64_t n = 1; n <= kTotal; ++n) one_after_another.insert(n);
  EXPECT_EQ(numbers, one_after_another);
  size_t folders = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(tickets)) ++folders;
  EXPECT_EQ(folders, 300 + kTotal) << "a claim was left behind";
}

}  // namespace
}  // namespace tarnwick::storage_concurrency
