// The CPU a ticket costs to be read for its row, on generated projects of
// 10,000 tickets: `ticket list` run in this process (reading, parsing and
// printing every row) and the index's first load, which is what the desktop
// does before its first board. Two kinds of project:
//   short:    a title, a one-paragraph description, one of six labels and the
//             create event, as `ticket create` writes them (about 650 bytes);
//   worked:   the same with a three-item checklist, two comments and an
//             update, as a ticket looks after some work (about 1.8 KB).
// The counter cpu_us_per_ticket is the process's CPU time (every thread's,
// system time included) of one pass divided by the tickets, so it counts what
// the listing threads cost, not only the wall time they take.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "core/index/ticket_index.h"
#include "support/random.h"
#include "testing/temp_dir.h"

namespace {

using tarnwick::core::index::TicketIndex;

constexpr int kTickets = 10'000;
constexpr const char* kLabels[] = {"bug", "docs", "ui", "backend", "perf", "infra"};
constexpr const char* kWords[] = {"login", "page",    "crash",  "render", "button", "cache",  "sync",   "folder",
                                  "error", "timeout", "layout", "import", "export", "filter", "search", "board",
                                  "label", "theme",   "update", "drag",   "column", "report", "retry",  "token"};

std::string word(int n) { return kWords[static_cast<size_t>(n) % std::size(kWords)]; }

std::string event(std::string_view id, std::string_view kind, std::string_view at, std::string_view actor,
                  std::string_view body) {
  std::string text = "\n<!-- tarnwick:event\nid: ";
  text.append(id);
  text += "\nkind: ";
  text.append(kind);
  text += "\noccurred_at: ";
  text.append(at);
  text += "\nactor:\n";
  text.append(actor);
  text += "-->\n";
  text.append(body);
  text += "\n<!-- /tarnwick:event -->\n";
  return text;
}

std::string ticket_text(int n, const std::string& key, bool worked) {
  const std::string created = "2026-07-20T08:" + std::to_string(10 + n % 50) + ":00.000Z";
  const std::string updated = worked ? "2026-07-21T09:00:00.000Z" : created;
  std::string text = "---\nformat: tarnwick.ticket/v1\nid: " + tarnwick::support::uuid_v4() + "\nkey: " + key +
                     "\ntitle: " + word(n) + " " + word(n / 24) + " " + word(n * 7) + " " + std::to_string(n) +
                     "\nstatus: " + (worked ? "in_progress" : "todo") + "\npriority: " + (worked ? "p2" : "none") +
                     "\nlabels:\n  - " + kLabels[n % 6] + "\ncreated_at: " + created + "\nupdated_at: " + updated +
                     "\n---\n\nWhen the " + word(n * 5) + " of the " + word(n * 3) + " runs during a " + word(n * 11) +
                     ", the " + word(n * 13) + " shows stale data until the window is reloaded; seen on ticket " +
                     std::to_string(n) + " after a " + word(n * 17) +
                     " with many tickets open, and reproducible about one time in ten.\n";
  const std::string human = "  type: human\n  id: local\n";
  const std::string agent = "  type: agent\n  id: builder\n  name: Builder\n";
  if (worked) {
    text +=
        "\n## Checklist\n\n- [x] Reproduce it <!-- tarnwick:item=ck_a1b2c3d4 -->\n"
        "- [ ] Find the racing write <!-- tarnwick:item=ck_b2c3d4e5 -->\n"
        "- [ ] Add a regression test <!-- tarnwick:item=ck_c3d4e5f6 -->\n";
  }
  text += "\n## Activity\n";
  text += event("evt_" + std::to_string(10'000'000 + n), "create", created, human, "### You created this ticket");
  if (worked) {
    text += event("evt_" + std::to_string(20'000'000 + n), "comment", "2026-07-21T08:00:00.000Z", agent,
                  "### Builder commented\n\nReproduced on 10,000 tickets.");
    text += event("evt_" + std::to_string(30'000'000 + n), "comment", "2026-07-21T08:30:00.000Z", agent,
                  "### Builder commented\n\nThe rebuild replaces the row after the edit.");
    text += event("evt_" + std::to_string(40'000'000 + n), "update", updated,
                  agent + "changes:\n  - field: status\n    from: todo\n    to: in_progress\n",
                  "### Builder updated this ticket");
  }
  return text;
}

struct Project {
  tarnwick::testing::TempDir dir;
  tarnwick::testing::TempDir data;
};

Project& project(bool worked) {
  static Project* projects[2] = {};
  Project*& p = projects[worked ? 1 : 0];
  if (p != nullptr) return *p;
  p = new Project;
  const std::filesystem::path meta = p->dir.path() / ".tarnwick";
  std::filesystem::create_directories(meta / "tickets");
  std::string yaml =
      "format: tarnwick.project/v1\nid: 9a1c3e5f-7b2d-4e6f-8a0b-1c2d3e4f5a6b\nname: Bench\nkey: TW\n"
      "created_at: 2026-07-20T08:00:00Z\nlabels:\n";
  for (const char* label : kLabels) yaml += std::string("  ") + label + ":\n    name: " + label + "\n";
  tarnwick::testing::write_file(meta / "tarnwick.yaml", yaml);
  const char* letters = "abcdefghijkmnpqrstuvwxyz";
  for (int n = 1; n <= kTickets; ++n) {
    const std::string key = "TW-" + std::to_string(n) + letters[n % 24];
    std::filesystem::create_directories(meta / "tickets" / key);
    tarnwick::testing::write_file(meta / "tickets" / key / "ticket.md", ticket_text(n, key, worked));
  }
  // The tool reads the project's agent files and the registry's folder; a
  // first run makes them, so that every timed run only reads.
  ::setenv("TARNWICK_DATA_DIR", p->data.path().c_str(), 1);
  (void)tarnwick::cli::run_with(std::vector<std::string>{"ticket", "list", "--path", p->dir.path().string()});
  return *p;
}

double process_cpu_us() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void report(benchmark::State& state, double cpu_us) {
  state.counters["cpu_us_per_ticket"] = benchmark::Counter(cpu_us / kTickets, benchmark::Counter::kAvgIterations);
}

void BM_TicketList(benchmark::State& state, bool worked) {
  Project& p = project(worked);
  ::setenv("TARNWICK_DATA_DIR", p.data.path().c_str(), 1);
  const std::vector<std::string> args{"ticket", "list", "--path", p.dir.path().string()};
  double cpu_us = 0;
  for (auto _ : state) {
    const double start = process_cpu_us();
    tarnwick::cli::Printed printed = tarnwick::cli::run_with(args);
    cpu_us += process_cpu_us() - start;
    if (printed.status != 0) state.SkipWithError("ticket list failed");
    benchmark::DoNotOptimize(printed.out.data());
  }
  report(state, cpu_us);
}
BENCHMARK_CAPTURE(BM_TicketList, short, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TicketList, worked, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The index's load on as many reader threads as the range says (0: one per
// core, as the desktop runs it).
void BM_IndexLoad(benchmark::State& state, bool worked) {
  Project& p = project(worked);
  double cpu_us = 0;
  for (auto _ : state) {
    TicketIndex index(static_cast<unsigned>(state.range(0)));
    const double start = process_cpu_us();
    if (!index.load(p.dir.path(), "TW").ok()) state.SkipWithError("load failed");
    cpu_us += process_cpu_us() - start;
  }
  report(state, cpu_us);
}
BENCHMARK_CAPTURE(BM_IndexLoad, short, false)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_IndexLoad, worked, true)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
