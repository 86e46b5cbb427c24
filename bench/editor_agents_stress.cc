// A person's editor and three agents working on one ticket at once, as a
// team shares a project: the agents comment in a loop through the command
// line tool, while the editor adds a line to the description every 10 ms
// and saves, in place and by rename in turn, the way editors do. Every
// round runs with the machine kept busy (one spinning thread per core
// besides the writers). At the end of a round each editor save must still be
// in the ticket, or at least in a conflict copy beside it; one that is in
// neither is a lost save.
//
//   editor_agents_stress [ROUNDS [SECONDS]]
//
// Defaults: 10 rounds of 6 seconds. TARNWICK_STRESS_TOOL names another build
// of the tool to run as the agents (an older one, say). Prints one line per
// round and a total; exit status 1 when a save was lost.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/new_ticket.h"
#include "core/storage/project_store.h"
#include "core/storage/ticket_key.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace storage = tarnwick::core::storage;

constexpr int kAgents = 3;
constexpr auto kEditorPause = std::chrono::milliseconds(10);

std::string read_whole(const fs::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool write_whole(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// What an editor does on save: truncate the file and write it again, or
// write a new file beside it and rename that over it.
bool save(const fs::path& path, const std::string& bytes, bool in_place) {
  if (in_place) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_whole(fd, bytes);
    ::close(fd);
    return written;
  }
  const fs::path beside = path.parent_path() / ".ticket.md.editor-swap";
  const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write_whole(fd, bytes);
  ::close(fd);
  return written && ::rename(beside.c_str(), path.c_str()) == 0;
}

// The editor's line goes at the end of the description, before the first
// section heading.
std::string with_line(const std::string& text, const std::string& line) {
  const size_t heading = text.find("\n## ");
  if (heading == std::string::npos) return text + line + "\n";
  return text.substr(0, heading + 1) + line + "\n" + text.substr(heading + 1);
}

std::string editor_line(int save) { return "Editor save " + std::to_string(save) + "."; }

int run_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> owned = args;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Round {
  int saves = 0;
  int lost = 0;
  int in_conflict_copy = 0;
  int comments = 0;
  int refused = 0;
};

Round run_round(const std::string& tool, std::chrono::seconds length) {
  tarnwick::testing::TempDir dir;
  const fs::path root = dir / "project";
  fs::create_directories(root);
  if (!storage::initialize_project(root, "Stress", "ST", std::nullopt, "2026-01-01T00:00:00.000Z").ok()) std::abort();
  storage::NewTicket request;
  request.title = "Shared ticket";
  request.description = "Written by a person and three agents at once.";
  auto write = storage::prepare_new_ticket(root, "ST", request, "2026-01-01T00:00:00.000Z");
  if (!write.ok() || !storage::atomic_write("Creating the ticket", write->path, write->text).ok()) std::abort();
  const fs::path ticket = write->path;
  const std::string key = write->key;

  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
    busy.emplace_back([&] {
      volatile uint64_t spin = 0;
      while (!stop.load(std::memory_order_relaxed)) spin = spin * 6364136223846793005ull + 1;
    });
  }

  Round round;
  std::atomic<int> comments{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> agents;
  for (int a = 0; a < kAgents; ++a) {
    agents.emplace_back([&, a] {
      const std::string agent = "agent-" + std::to_string(a);
      for (int n = 0; !stop.load(); ++n) {
        const int status = run_tool({tool, "ticket", "edit", key, "--comment", agent + " comment " + std::to_string(n),
                                     "--agent-id", agent, "--path", root.string()});
        (status == 0 ? comments : refused)++;
      }
    });
  }

  std::vector<int> saved;
  const auto end = std::chrono::steady_clock::now() + length;
  for (int n = 1; std::chrono::steady_clock::now() < end; ++n) {
    const std::string text = read_whole(ticket);
    if (!text.empty() && save(ticket, with_line(text, editor_line(n)), n % 2 == 0)) saved.push_back(n);
    std::this_thread::sleep_for(kEditorPause);
  }
  stop = true;
  for (std::thread& agent : agents) agent.join();
  for (std::thread& spinner : busy) spinner.join();

  const std::string final_text = read_whole(ticket);
  std::vector<std::string> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(ticket.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tarnwick-conflict-") != std::string::npos) copies.push_back(read_whole(entry.path()));
  }
  round.saves = static_cast<int>(saved.size());
  for (int n : saved) {
    const std::string line = "\n" + editor_line(n) + "\n";
    if (final_text.find(line) != std::string::npos) continue;
    bool kept = false;
    for (const std::string& copy : copies) kept = kept || copy.find(line) != std::string::npos;
    (kept ? round.in_conflict_copy : round.lost)++;
  }
  round.comments = comments;
  round.refused = refused;
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 6;
  const char* tool = std::getenv("TARNWICK_STRESS_TOOL");
  const std::string binary = tool != nullptr ? tool : TARNWICK_CLI_BINARY;
  int saves = 0;
  int lost = 0;
  for (int r = 1; r <= rounds; ++r) {
    const Round round = run_round(binary, std::chrono::seconds(seconds));
    std::printf("round %d: %d editor saves, %d lost, %d only in a conflict copy; %d agent comments, %d refused\n", r,
                round.saves, round.lost, round.in_conflict_copy, round.comments, round.refused);
    std::fflush(stdout);
    saves += round.saves;
    lost += round.lost;
  }
  std::printf("total: %d editor saves, %d lost\n", saves, lost);
  return lost == 0 ? 0 : 1;
}
