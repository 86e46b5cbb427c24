// The ticket index on a generated project of 10,000 typical tickets (2-4 KB
// each; one in twenty carries about 200 KB of activity): a rebuild, one
// ingest, searches for a common word, for a word no ticket holds and for a
// blank query, and a snapshot, beside the floor of reading every file and
// hashing it with SHA-256 on one thread. The rebuild reports that floor and
// its own ratio to it as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/index/ticket_index.h"
#include "support/random.h"
#include "testing/temp_dir.h"

namespace {

using tarnwick::core::index::TicketIndex;

// BM_Rebuild compares the snapshot's row count with this number, so the generated project must
// yield exactly one row for each ticket.
constexpr int kTickets = 10'000;
constexpr const char* kWords[] = {"login", "page",    "crash",  "render", "button", "cache",  "sync",   "folder",
                                  "error", "timeout", "layout", "import", "export", "filter", "search", "board",
                                  "label", "theme",   "update", "drag",   "column", "report", "retry",  "token"};

// The id is 10,000,000 plus `n`, which keeps it at eight digits: event 1 becomes evt_10000001.
// Numbering starts over in each ticket, so these ids are distinct within a ticket but repeat
// across tickets.
std::string event(int n, std::string_view kind, std::string_view body) {
  std::string text = "\n<!-- tarnwick:event\nid: evt_" + std::to_string(10'000'000 + n) + "\nkind: ";
  text.append(kind);
  text += "\noccurred_at: 2026-07-21T08:00:00.000Z\nactor:\n  type: agent\n  id: builder-1\n-->\n";
  text.append(body);
  text += "\n<!-- /tarnwick:event -->\n";
  return text;
}

// Words and lengths are drawn from `random`, which the caller passes from ticket to ticket, so a
// ticket's text depends on those generated before it. The uuid is not drawn from it and so is not
// fixed by the seed.
std::string ticket_text(int n, std::mt19937& random) {
  auto word = [&] { return std::string(kWords[random() % std::size(kWords)]); };
  const std::string key = "TW-" + std::to_string(n);
  std::string text = "---\nformat: tarnwick.ticket/v1\nid: " + tarnwick::support::uuid_v4() + "\nkey: " + key +
                     "\ntitle: " + word() + " " + word() + " " + word() + "\nstatus: todo\npriority: p2\n" +
                     "labels:\n  - ui\n  - backend\ncreated_at: 2026-07-20T08:00:00.000Z\n" +
                     "updated_at: 2026-07-21T08:00:00.000Z\n---\n";
  // The target is 2048 to 4095 bytes. The loop below stops about 600 bytes short of it, which
  // leaves room for the checklist and the first event added afterwards.
  const size_t target = 2048 + random() % 2048;
  std::string description;
  while (description.size() + text.size() + 600 < target) description += word() + (random() % 12 ? " " : ".\n");
  text += description + "\n\n## Checklist\n\n- [ ] Write the fix <!-- tarnwick:item=ck_0000000" +
          std::to_string(n % 10) + " -->\n\n## Activity\n";
  text += event(0, "create", "### Builder created this ticket");
  // Tickets 20, 40 and so on up to 10,000 get the long activity, 500 in all. The loop measures the
  // whole text, not just the activity, and numbers its events from 1 because the create event took
  // 0.
  if (n % 20 == 0) {
    for (int e = 1; text.size() < 200 * 1024; ++e) {
      text += event(e, "comment", "Tried again: " + word() + " " + word() + " still fails on the " + word() + ".");
    }
  }
  return text;
}

// `paths` is in ticket order from TW-1, so paths[i] is the file of ticket i + 1.
struct Project {
  tarnwick::testing::TempDir dir;
  std::vector<std::filesystem::path> paths;
  double baseline_ms = 0;
};

// A file that cannot be opened reads as an empty string, with no error raised.
std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The best of three: read every ticket file and hash its bytes, one file
// after another.
double read_and_hash_ms(const std::vector<std::filesystem::path>& paths) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    // Summing the digest lengths gives a value that depends on each hash, which DoNotOptimize then
    // keeps alive.
    for (const auto& path : paths) total += tarnwick::support::sha256_hex(read_whole(path)).size();
    benchmark::DoNotOptimize(total);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Built on the first call and kept for the rest of the process. The benchmarks call it before
// their timed loops, so writing the files and measuring the baseline stay out of their timings.
Project& project() {
  static Project* project = [] {
    auto* p = new Project;
    std::mt19937 random(14);
    for (int n = 1; n <= kTickets; ++n) {
      const auto folder = p->dir.path() / ".tarnwick" / "tickets" / ("TW-" + std::to_string(n));
      std::filesystem::create_directories(folder);
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before the baseline reads it.
      std::ofstream(folder / "ticket.md", std::ios::binary) << ticket_text(n, random);
      p->paths.push_back(folder / "ticket.md");
    }
    p->baseline_ms = read_and_hash_ms(p->paths);
    std::printf("baseline: reading and hashing %d ticket files on one thread: %.1f ms\n", kTickets, p->baseline_ms);
    return p;
  }();
  return *project;
}

// One index shared by the ingest, search and snapshot benchmarks, filled before their loops start.
// BM_Rebuild uses an index of its own.
TicketIndex& built_index() {
  static TicketIndex* index = [] {
    auto* i = new TicketIndex;
    if (!i->rebuild(project().dir.path(), "TW").ok()) std::abort();
    return i;
  }();
  return *index;
}

void BM_ReadAndHashBaseline(benchmark::State& state) {
  Project& p = project();
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& path : p.paths) total += tarnwick::support::sha256_hex(read_whole(path)).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadAndHashBaseline)->Unit(benchmark::kMillisecond);

void BM_Rebuild(benchmark::State& state) {
  Project& p = project();
  // The index outlives the loop, so iterations after the first rebuild one that is already filled.
  TicketIndex index(static_cast<unsigned>(state.range(0)));
  double rebuild_ms = 0;
  for (auto _ : state) {
    auto snapshot = index.rebuild(p.dir.path(), "TW");
    if (!snapshot.ok() || snapshot->rows.size() != kTickets) state.SkipWithError("rebuild failed");
    rebuild_ms = snapshot->rebuild_ms;
  }
  state.counters["baseline_ms"] = p.baseline_ms;
  state.counters["last_ms"] = rebuild_ms;
  // Both figures are the code's own measurements, not the framework's: the last iteration's
  // rebuild time over the best of three baseline rounds. A rebuild of 300 ms against a baseline of
  // 600 ms gives 0.5.
  state.counters["ratio"] = rebuild_ms / p.baseline_ms;
}
BENCHMARK(BM_Rebuild)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond);

void BM_IngestOne(benchmark::State& state) {
  TicketIndex& index = built_index();
  // The argument is an index into `paths`, one below the ticket number: 1 is TW-2, and 19 is
  // TW-20, a multiple of 20 and so one of the large tickets.
  const auto& path = project().paths[state.range(0)];
  for (auto _ : state) {
    auto ingested = index.ingest_attributing(path, "TW", std::nullopt);
    if (!ingested.ok()) state.SkipWithError("ingest failed");
  }
}
// A typical ticket, and one with 200 KB of activity.
BENCHMARK(BM_IngestOne)->Arg(1)->Arg(19)->Unit(benchmark::kMicrosecond);

void BM_Search(benchmark::State& state, std::string query) {
  TicketIndex& index = built_index();
  size_t found = 0;
  // The last result count becomes the `rows` counter, which shows whether the query matched what
  // its name promises.
  for (auto _ : state) found = index.search(query).tickets.size();
  state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Search, common_word, std::string("login"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, miss, std::string("zebra crossing"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, blank, std::string("   "))->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state) {
  TicketIndex& index = built_index();
  for (auto _ : state) benchmark::DoNotOptimize(index.snapshot().rows.size());
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);

}  // namespace
