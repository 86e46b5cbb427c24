// IPC commands through the desktop's invoke handler, beside their bodies
// called directly: list_projects over 20 registered projects, and
// read_ticket of one ticket of an open project. Each runs 20 warm-up calls,
// then times 500 calls one by one and reports their median and 95th
// percentile in microseconds; the difference between the two rows of a
// command is what argument reading, dispatch and writing the answer cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "lib/answers.h"
#include "lib/invoke.h"
#include "lib/page_event_sink.h"
#include "lib/project_commands.h"
#include "lib/shell_fakes.h"
#include "lib/ticket_commands.h"
#include "support/json.h"
#include "testing/recording_application.h"
#include "testing/temp_dir.h"

namespace {

namespace lib = tarnwick::lib;
namespace test_support = tarnwick::lib::test_support;

// These calls are checked for success but not timed.
constexpr int kWarmUps = 20;
constexpr int kCalls = 500;

// The setup that both routes share. The state is registered with `app` for calls through the
// handler, which are given only the app and a request, and is also kept here so that a body can be
// called with it directly. A failed setup step aborts the process, since no benchmark could run
// without it.
struct Workspace {
  tarnwick::testing::TempDir dir;
  tarnwick::testing::RecordingApplication app;
  std::shared_ptr<tarnwick::app_state::AppState> state;
  std::string first_id;
  std::string ticket_key;

  Workspace() {
    auto created = tarnwick::app_state::new_app_state(dir / "data", lib::page_event_sink(app));
    if (!created.ok()) std::abort();
    state = std::move(created).value();
    app.states().manage(state);
    for (int i = 0; i < 20; ++i) {
      const std::filesystem::path root = dir / ("project-" + std::to_string(i));
      std::filesystem::create_directories(root);
      auto entry = state->registry().create(root, "Project " + std::to_string(i), "TW", "indigo");
      if (!entry.ok()) std::abort();
      // Only the first project receives a ticket, so `first_id` and `ticket_key` belong together.
      if (i == 0) first_id = entry->id;
    }
    auto engine = state->engine(first_id);
    if (!engine.ok()) std::abort();
    tarnwick::core::storage::NewTicket ticket;
    ticket.title = "Read me";
    ticket.description = std::string(2000, 'x');
    auto written = (*engine)->create_ticket(ticket);
    if (!written.ok()) std::abort();
    ticket_key = tarnwick::core::model::key_of(written->ticket);
  }
};

// Built on first use and never freed. In the list_projects benchmarks that first use may fall
// inside a warm-up call, which keeps the setup out of the 500 samples; with no warm-ups it could
// land in the first one.
Workspace& workspace() {
  static Workspace* shared = new Workspace();
  return *shared;
}

// Times `call` kCalls times after kWarmUps and reports the median and p95.
void time_calls(benchmark::State& state, const std::function<bool()>& call) {
  // The benchmarks here register a single iteration, so this body runs once. The framework's own
  // time column therefore covers all 520 calls and any setup they trigger; the cost of one call is
  // in the counters.
  for (auto _ : state) {
    for (int i = 0; i < kWarmUps; ++i) {
      if (!call()) return state.SkipWithError("the call failed");
    }
    std::vector<double> micros;
    micros.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!call()) return state.SkipWithError("the call failed");
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // Multiplying before dividing matters in integer arithmetic: 500 * 95 / 100 is index 475, with
    // 24 slower samples above it, while 95 / 100 alone would be 0. The median above is index 250,
    // the upper of the two middle samples.
    state.counters["p95_us"] = micros[micros.size() * 95 / 100];
  }
}

// Success needs both a handler that took the call and a resolved reply, so a rejected command
// stops the benchmark instead of being timed as a fast one.
bool through_handler(const std::string& command, const std::string& body) {
  Workspace& w = workspace();
  test_support::Call call = test_support::invoke(w.app, test_support::make_request(command, body));
  return call.handled && call.reply().kind == test_support::Reply::kResolved;
}

// The body alone, and the answer written as the handler writes it.
bool body_directly(lib::Body body, const lib::Arguments& args) {
  Workspace& w = workspace();
  const std::vector<std::pair<std::string, std::string>> headers;
  // The caller has already picked the body function, so nothing is looked up by name and `command`
  // stays empty.
  const lib::CommandCall call{.command = "", .args = args, .app = w.app, .state = w.state.get(), .headers = headers};
  lib::CommandResult answer = body(call);
  if (!answer.ok()) return false;
  // Turning the answer into text here puts that cost in both rows, so it largely cancels out when
  // they are compared.
  benchmark::DoNotOptimize(lib::answer_text(std::move(answer).value()));
  return true;
}

void BM_ListProjectsThroughHandler(benchmark::State& state) {
  time_calls(state, [] { return through_handler("list_projects", ""); });
}
BENCHMARK(BM_ListProjectsThroughHandler)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ListProjectsBody(benchmark::State& state) {
  const lib::Arguments none;
  time_calls(state, [&] { return body_directly(lib::project_commands::list_projects, none); });
}
BENCHMARK(BM_ListProjectsBody)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadTicketThroughHandler(benchmark::State& state) {
  // The id and key are pasted into the JSON without escaping, so neither may contain a quote or a
  // backslash. The string is built once, ahead of the timed calls.
  const std::string body =
      "{\"projectId\":\"" + workspace().first_id + "\",\"ticketKey\":\"" + workspace().ticket_key + "\"}";
  time_calls(state, [&] { return through_handler("read_ticket", body); });
}
BENCHMARK(BM_ReadTicketThroughHandler)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadTicketBody(benchmark::State& state) {
  // The arguments carry the same names and values as the JSON body of the handler benchmark, but
  // are filled in once before timing, so this row contains no argument parsing.
  lib::Arguments args;
  args.add("projectId", workspace().first_id);
  args.add("ticketKey", workspace().ticket_key);
  time_calls(state, [&] { return body_directly(lib::ticket_commands::read_ticket, args); });
}
BENCHMARK(BM_ReadTicketBody)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
