// Ticket edits through a project engine: 1,000 edits of one ticket, and
// 1,000 edits spread over 100 tickets (from one caller, and from four at
// once, which the two workers take in parallel). Each reports writes per
// second beside the durable-write floor: the same 1,000 hash-checked
// replacements of one ticket file done directly, without the engine
// (preparing the edit, the worker hand-off and the index update).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model/project_reference.h"
#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/project_store.h"
#include "engine/project_engine.h"
#include "testing/temp_dir.h"

namespace {

namespace model = tarnwick::core::model;
namespace storage = tarnwick::core::storage;
namespace ticket = tarnwick::core::ticket;
using tarnwick::engine::ProjectEngine;

constexpr int kEdits = 1000;

// A new project in its own temporary folder, with a running engine. keys[i] and hashes[i] describe
// the same ticket. Members are destroyed in reverse order, so dir, declared first, removes the
// folder only after this engine reference is gone; root is initialized from dir and must follow
// it.
struct BenchProject {
  tarnwick::testing::TempDir dir;
  std::filesystem::path root = dir / "project";
  std::shared_ptr<ProjectEngine> engine;
  std::vector<std::string> keys;
  std::vector<std::string> hashes;

  explicit BenchProject(int tickets) {
    if (!storage::initialize_project(root, "Bench", "TW", std::nullopt, "2026-01-01T00:00:00.000Z").ok()) std::abort();
    auto document = storage::read_project(root);
    if (!document.ok()) std::abort();
    auto started = ProjectEngine::start_with_adapter(
        model::ProjectReference::from_project(document->project(), root.string()), [](const auto&) {});
    if (!started.ok()) std::abort();
    engine = *started;
    for (int i = 0; i < tickets; ++i) {
      storage::NewTicket request;
      request.title = "Ticket " + std::to_string(i);
      auto created = engine->create_ticket(request);
      if (!created.ok()) std::abort();
      keys.push_back(model::key_of(created->ticket));
      // The ticket is a variant; the generic lambda works because every alternative has a
      // content_hash.
      hashes.push_back(std::visit([](const auto& row) { return row.content_hash; }, created->ticket));
    }
  }

  // One title edit of ticket `i`, against the hash its last write answered.
  bool edit(size_t i, int round) {
    ticket::TicketEdit edit;
    edit.title = "Ticket " + std::to_string(i) + " edit " + std::to_string(round);
    // The new hash is stored only after a successful write, and the next edit of the same ticket
    // needs it. Edits of one ticket must therefore run one after another, while different tickets
    // touch different elements of hashes.
    auto written = engine->edit_ticket(keys[i], edit, hashes[i]);
    if (!written.ok()) return false;
    hashes[i] = std::visit([](const auto& row) { return row.content_hash; }, written->ticket);
    return true;
  }
};

void report(benchmark::State& state, int64_t writes, double seconds) {
  // The division by seconds is done here, so the counter is a plain value and not one the library
  // turns into a rate.
  state.counters["writes_per_second"] = benchmark::Counter(static_cast<double>(writes) / seconds);
}

void BM_EngineEditsOneTicket(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchProject project(1);
    state.ResumeTiming();
    // The counter has its own clock, started once the project is set up, so creating tickets does
    // not lower the reported rate.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kEdits; ++round) {
      if (!project.edit(0, round)) {
        state.SkipWithError("edit failed");
        return;
      }
    }
    report(state, kEdits, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    // The rate is already recorded; releasing the engine while timing is paused keeps that out of
    // the iteration's time as well.
    project.engine.reset();
    state.ResumeTiming();
  }
}
// One iteration is already 1,000 edits, and a further one would overwrite the counter.
BENCHMARK(BM_EngineEditsOneTicket)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// range(0): the number of callers editing at once, each on its own tickets.
void BM_EngineEditsAcross100Tickets(benchmark::State& state) {
  const int callers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    BenchProject project(100);
    state.ResumeTiming();
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
      threads.emplace_back([&, caller] {
        int round = 0;
        // Callers take every callers-th edit: with four, caller 1 does 1, 5, 9 and so on. Because
        // 4 divides 100, n % 100 keeps each ticket with one caller, so keys and hashes need no
        // lock. A caller count that does not divide 100, such as 3, would make callers share
        // tickets.
        for (int n = caller; n < kEdits; n += callers) {
          // A failed edit does not stop the loop; the flag is looked at after all callers have
          // joined. The growing round gives a ticket a different title at each edit.
          if (!project.edit(static_cast<size_t>(n % 100), round++)) failed = true;
        }
      });
    }
    // Joining before the clock is read makes the time run until the slowest caller is done.
    for (auto& thread : threads) thread.join();
    if (failed) {
      state.SkipWithError("edit failed");
      return;
    }
    report(state, kEdits, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    project.engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EngineEditsAcross100Tickets)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: 1,000 hash-checked replacements of a ticket-sized file.
void BM_DurableReplaceBaseline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchProject project(1);
    const std::filesystem::path path = project.root / ".tarnwick/tickets" / project.keys[0] / "ticket.md";
    std::string current;
    {
      auto detail = project.engine->detail(project.keys[0]);
      if (!detail.ok()) std::abort();
      current = detail->raw;
    }
    // The ticket's text has to be fetched before this, as the replacements below run without the
    // engine.
    project.engine.reset();
    // The added newline makes the second version one byte longer and gives it another hash.
    // Version 0 is what the file holds at the start, which is why at begins at 0.
    const std::string versions[2] = {current, current + "\n"};
    const std::string hashes[2] = {storage::content_hash(versions[0]), storage::content_hash(versions[1])};
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    int at = 0;
    for (int round = 0; round < kEdits; ++round) {
      // Round 0 writes version 1 against hash 0, round 1 writes version 0 against hash 1. at has
      // to name the version on disk, or the hash check would not match.
      if (!storage::atomic_replace_with_seams(path, versions[1 - at], hashes[at], {}).ok()) {
        state.SkipWithError("replacement failed");
        return;
      }
      at = 1 - at;
    }
    report(state, kEdits, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_DurableReplaceBaseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
