// Reading a call's arguments in the command layer beside the JSON library's
// own parse of the same bytes, for bodies of about 10 MB of three shapes: a
// new ticket whose description is one long text, a preferences document of
// many small members, and a list of many short texts. The two run in turn,
// seven times each after a warm-up; the counters give the median of both in
// milliseconds and `ratio_to_parse`, the reading's median over the parse's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "lib/arguments.h"
#include "lib/command.h"
#include "lib/invoke.h"
#include "shell/ipc.h"
#include "support/json.h"

namespace {

namespace lib = tarnwick::lib;
using tarnwick::support::Json;

constexpr size_t kBodyBytes = 10 * 1024 * 1024;
constexpr int kRuns = 7;

std::string create_ticket_body() {
  std::string description;
  while (description.size() < kBodyBytes) description += "A line of the description, with \\\"quotes\\\".\\n";
  return R"({"request":{"projectId":"p1","title":"Long","description":")" + description +
         R"(","labels":["bug"],"checklist":[{"text":"One","checked":false}]}})";
}

std::string preferences_body() {
  std::string members;
  for (int i = 0; members.size() < kBodyBytes; ++i) {
    if (!members.empty()) members += ',';
    members += "\"ticket-" + std::to_string(i) + R"(":{"collapsed":true,"width":320,"order":[1,2,3],"note":"seen"})";
  }
  return R"({"document":{"version":1,"panels":{)" + members + "}}}";
}

std::string text_list_body() {
  std::string values;
  for (int i = 0; values.size() < kBodyBytes; ++i) {
    if (!values.empty()) values += ',';
    values += "\"value " + std::to_string(i) + "\"";
  }
  return R"({"projectId":"p1","values":[)" + values + "]}";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The parse and the reading take turns, so that both meet the same state of
// the machine and of the allocator.
void read_beside_parse(benchmark::State& state, std::string_view command_name, const std::string& body) {
  const lib::Command* command = lib::command_table().find(command_name);
  if (command == nullptr) return state.SkipWithError("no such command");
  const auto parse = [&] { benchmark::DoNotOptimize(Json::parse(body)); };
  tarnwick::shell::Request request;
  request.command = std::string(command_name);
  request.body = body;
  const auto read = [&] {
    auto args = lib::read_arguments(*command, request);
    if (!std::holds_alternative<lib::Arguments>(args)) std::abort();
    benchmark::DoNotOptimize(args);
  };
  for (auto _ : state) {
    parse();
    read();
    std::vector<double> parse_ms;
    std::vector<double> read_ms;
    for (int i = 0; i < kRuns; ++i) {
      parse_ms.push_back(ms_of(parse));
      read_ms.push_back(ms_of(read));
    }
    state.counters["parse_ms"] = median(parse_ms);
    state.counters["read_ms"] = median(read_ms);
    state.counters["ratio_to_parse"] = median(read_ms) / median(parse_ms);
  }
}

void BM_ReadLongDescription(benchmark::State& state) {
  read_beside_parse(state, "create_ticket", create_ticket_body());
}
BENCHMARK(BM_ReadLongDescription)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadLargeDocument(benchmark::State& state) {
  read_beside_parse(state, "write_preferences", preferences_body());
}
BENCHMARK(BM_ReadLargeDocument)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadLongTextList(benchmark::State& state) {
  read_beside_parse(state, "set_project_estimate_scale", text_list_body());
}
BENCHMARK(BM_ReadLongTextList)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
