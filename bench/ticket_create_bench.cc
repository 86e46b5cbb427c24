// Creating one ticket in a project of 100 tickets and in one of 10,000, side
// by side: each round creates one ticket in each project, in alternating
// order, and takes the new folder out again, so both projects keep their
// size. Timed three ways:
//   - in this process, what `ticket create` does after reading the project
//     file: claiming the next key (listing the tickets folder, the exclusive
//     folder, the lettering), rendering and reading back the text, and its
//     durable write;
//   - the claim alone, the part that lists the folder;
//   - `tarnwick ticket create` as a whole process, as agents run it (when
//     the tool is built; TARNWICK_BENCH_TOOL names another build of it to
//     time instead, an older one say).
// Beside them, the floor the listing cannot go below: one bare pass of
// getdents64 over each tickets folder. Reported: the median of each size in
// microseconds and their ratio (`ratio_10000_to_100`), which should stay
// near 1: a create should not cost more in a larger project.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/new_ticket.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/ticket_key.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace {

namespace storage = tarnwick::core::storage;
namespace ticket = tarnwick::core::ticket;

constexpr int kRounds = 300;
constexpr int kWarmUps = 10;

// A project of `count` tickets, keyed as the tool keys them (TW-1a, TW-2b,
// ...); the files are small, since only the folders count for a create.
std::filesystem::path make_project(const std::filesystem::path& root, int count) {
  std::filesystem::create_directories(root);
  if (!storage::initialize_project(root, "Bench", "TW", std::nullopt, "2026-01-01T00:00:00.000Z").ok()) std::abort();
  const std::filesystem::path tickets = storage::tickets_folder_path(root);
  for (int i = 1; i <= count; ++i) {
    const std::string key = "TW-" + std::to_string(i) + storage::kKeySuffixAlphabet[i % 24];
    std::filesystem::create_directory(tickets / key);
    tarnwick::testing::write_file(tickets / key / "ticket.md", "---\nkey: " + key + "\n---\n");
  }
  return root;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times `once` on both projects kRounds times, alternating which goes first,
// and reports the medians and their ratio.
void side_by_side(benchmark::State& state, const std::function<void(const std::filesystem::path&)>& once) {
  tarnwick::testing::TempDir dir;
  const std::filesystem::path small = make_project(dir / "p100", 100);
  const std::filesystem::path large = make_project(dir / "p10000", 10'000);
  for (auto _ : state) {
    for (int i = 0; i < kWarmUps; ++i) {
      once(small);
      once(large);
    }
    std::vector<double> small_us;
    std::vector<double> large_us;
    const auto timed = [&](const std::filesystem::path& root, std::vector<double>& into) {
      const auto start = std::chrono::steady_clock::now();
      once(root);
      into.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    };
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) {
        timed(small, small_us);
        timed(large, large_us);
      } else {
        timed(large, large_us);
        timed(small, small_us);
      }
    }
    state.counters["us_100"] = median(small_us);
    state.counters["us_10000"] = median(large_us);
    state.counters["ratio_10000_to_100"] = median(large_us) / median(small_us);
  }
}

// The new folder is taken out again within the timing, in both projects
// alike; that costs little beside the durable write.
void create_one(const std::filesystem::path& root) {
  storage::NewTicket request;
  request.title = "Bench ticket";
  request.labels = {"bug"};
  auto write = storage::prepare_new_ticket_as(root, "TW", request, "2026-03-04T05:06:07.890Z",
                                              ticket::Actor::agent("bench", "Bench"));
  if (!write.ok()) std::abort();
  if (!storage::atomic_write("Creating the ticket", write->path, write->text).ok()) std::abort();
  std::filesystem::remove_all(write->path.parent_path());
}

void claim_one(const std::filesystem::path& root) {
  auto claimed = storage::claim_ticket_directory(root, "TW");
  if (!claimed.ok()) std::abort();
  std::filesystem::remove(claimed->folder);
}

// One pass over the folder's entries, nothing done with them.
void list_once(const std::filesystem::path& root) {
  const int folder = ::open(storage::tickets_folder_path(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) std::abort();
  static char buffer[256 * 1024];
  while (::getdents64(folder, buffer, sizeof buffer) > 0) {
  }
  ::close(folder);
}

#ifdef TARNWICK_CLI_BINARY
// The tool's new folder is the next number with one of the letters.
void create_with_the_tool(const std::filesystem::path& root) {
  const std::string path = root.string();
  const char* tool = std::getenv("TARNWICK_BENCH_TOOL");
  const char* argv[] = {tool != nullptr ? tool : TARNWICK_CLI_BINARY,
                        "ticket",
                        "create",
                        "--path",
                        path.c_str(),
                        "--title",
                        "Bench ticket",
                        "--agent-id",
                        "bench",
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  const std::filesystem::path tickets = storage::tickets_folder_path(root);
  const std::string next = "TW-" + std::to_string(std::filesystem::hard_link_count(tickets) - 2);
  for (char letter : storage::kKeySuffixAlphabet) std::filesystem::remove_all(tickets / (next + letter));
}
#endif

void BM_CreateTicketAt100And10000(benchmark::State& state) { side_by_side(state, create_one); }
BENCHMARK(BM_CreateTicketAt100And10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClaimKeyAt100And10000(benchmark::State& state) { side_by_side(state, claim_one); }
BENCHMARK(BM_ClaimKeyAt100And10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ListingFloorAt100And10000(benchmark::State& state) { side_by_side(state, list_once); }
BENCHMARK(BM_ListingFloorAt100And10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TARNWICK_CLI_BINARY
void BM_ToolCreatesTicketAt100And10000(benchmark::State& state) {
  tarnwick::testing::TempDir data;
  ::setenv("TARNWICK_DATA_DIR", (data / "data").c_str(), 1);
  side_by_side(state, create_with_the_tool);
}
BENCHMARK(BM_ToolCreatesTicketAt100And10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace
