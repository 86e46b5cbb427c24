// The attachment scheme's answer for a 10 MB video (10,000,000 bytes, the
// largest attachment there is) of a registered project with no running
// engine: the whole file as one range (bytes=0-9999999), an open range
// (bytes=0-, cut to a 2 MiB piece) and the whole file without a range;
// beside read(2) of the same bytes into a fresh buffer, which is the floor
// of what any answer costs. Registry look-up, the ticket check, opening and
// reading the file are all in the scheme's figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/model/ticket_row.h"
#include "core/storage/new_ticket.h"
#include "lib/attachment_scheme_handler.h"
#include "lib/page_event_sink.h"
#include "lib/shell_fakes.h"
#include "testing/recording_application.h"
#include "testing/temp_dir.h"

namespace {

namespace lib = tarnwick::lib;
namespace test_support = tarnwick::lib::test_support;

constexpr size_t kVideoBytes = 10'000'000;
constexpr size_t kOpenPiece = 2'097'152;

struct Workspace {
  tarnwick::testing::TempDir dir;
  tarnwick::testing::RecordingApplication app;
  std::shared_ptr<tarnwick::app_state::AppState> state;
  std::string path;
  std::filesystem::path file;

  Workspace() {
    auto created = tarnwick::app_state::new_app_state(dir / "data", lib::page_event_sink(app));
    if (!created.ok()) std::abort();
    state = std::move(created).value();
    app.states().manage(state);
    const std::filesystem::path root = dir / "project";
    std::filesystem::create_directories(root);
    auto entry = state->registry().create(root, "Video", "TW", "indigo");
    if (!entry.ok()) std::abort();
    {
      auto engine = state->engine(entry->id);
      if (!engine.ok()) std::abort();
      auto ticket = (*engine)->create_ticket(tarnwick::core::storage::NewTicket{.title = "Clip"});
      if (!ticket.ok()) std::abort();
      std::string video(kVideoBytes, '\0');
      const std::string_view head(
          "\0\0\0\x18"
          "ftypisom\0\0\x02\0",
          16);
      video.replace(0, head.size(), head);
      for (size_t i = head.size(); i < video.size(); ++i) video[i] = static_cast<char>((i * 131) & 0xff);
      const std::string key = tarnwick::core::model::key_of(ticket->ticket);
      auto attached =
          (*engine)->attach_bytes(key, video, "clip.mp4", tarnwick::core::model::content_hash_of(ticket->ticket));
      if (!attached.ok()) {
        std::fprintf(stderr, "%s\n", attached.error().message().c_str());
        std::abort();
      }
      path = "/" + entry->id + "/" + key + "/" + attached->attachment.file;
      file = std::filesystem::canonical(root) / ".tarnwick" / "tickets" / key / attached->attachment.file;
    }
    // Served from the registry, as the page's requests are: no engine.
    if (!state->update_project_theme(entry->id, "clay").ok()) std::abort();
  }
};

Workspace& workspace() {
  static Workspace* w = new Workspace();
  return *w;
}

void answer(benchmark::State& bench, std::optional<std::string_view> range, size_t expected) {
  Workspace& w = workspace();
  for (auto _ : bench) {
    tarnwick::core::attachment_scheme::Served served = lib::attachment_response(w.app, "GET", w.path, range);
    if (served.body.size() != expected) {
      bench.SkipWithError("unexpected answer");
      return;
    }
    benchmark::DoNotOptimize(served.body.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * expected));
}

void read_bytes(benchmark::State& bench, size_t count) {
  Workspace& w = workspace();
  for (auto _ : bench) {
    const int fd = ::open(w.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::string buffer;
    buffer.resize(count);
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd, buffer.data() + done, count - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * count));
}

void BM_SchemeFullRange(benchmark::State& bench) { answer(bench, "bytes=0-9999999", kVideoBytes); }
void BM_SchemeOpenRange(benchmark::State& bench) { answer(bench, "bytes=0-", kOpenPiece); }
void BM_SchemeWholeFile(benchmark::State& bench) { answer(bench, std::nullopt, kVideoBytes); }
void BM_ReadWholeFile(benchmark::State& bench) { read_bytes(bench, kVideoBytes); }
void BM_ReadOpenPiece(benchmark::State& bench) { read_bytes(bench, kOpenPiece); }

BENCHMARK(BM_SchemeFullRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchemeOpenRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchemeWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOpenPiece)->Unit(benchmark::kMillisecond);

}  // namespace
