#include "lib/page_event_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "shell/shell_core.h"
#include "testing/matchers.h"
#include "testing/recording_application.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib {
namespace {

using core::model::StreamEnvelope;
using core::model::TicketRemoved;

TEST(PageEventSinkTest, EmitsTheEnvelopeAsTheContractWritesIt) {
  testing::RecordingApplication app;
  engine::EventSink sink = page_event_sink(app);
  sink(StreamEnvelope{core::model::kContractVersion, 8, "0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10",
                      "2026-03-01T09:15:01.000Z", TicketRemoved{"TW-3a"}});
  std::string golden = testing::read_file(testing::source_path("tests/contract/stream_envelope.json"));
  if (!golden.empty() && golden.back() == '\n') golden.pop_back();
  ASSERT_EQ(app.emitted().size(), 1u);
  EXPECT_EQ(app.emitted()[0].event, "tarnwick://project-event");
  EXPECT_EQ(app.emitted()[0].payload, golden);
}

TEST(PageEventSinkTest, EveryEnvelopeFromEveryThreadIsEmittedWhole) {
  testing::RecordingApplication app;
  engine::EventSink sink = page_event_sink(app);
  std::vector<std::thread> engines;
  for (int t = 0; t < 4; ++t) {
    engines.emplace_back([sink, t] {
      for (int i = 1; i <= 50; ++i) {
        // A text that is not UTF-8 is written with a replacement character.
        sink(StreamEnvelope{core::model::kContractVersion, static_cast<uint64_t>(i), "p" + std::to_string(t),
                            "2026-03-01T09:15:01.000Z", TicketRemoved{"TW-\xff"}});
      }
    });
  }
  for (auto& engine : engines) engine.join();
  ASSERT_EQ(app.emitted().size(), 200u);
  for (const auto& emitted : app.emitted()) {
    EXPECT_NE(emitted.payload.find("\"ticketKey\":\"TW-\xEF\xBF\xBD\""), std::string::npos) << emitted.payload;
  }
}

// The shell's platform side, doing nothing.
class QuietBackend final : public shell::ShellBackend {
 public:
  void wake() override {}
  void deliver(std::uint64_t, std::string) override {}
  void finish(std::uint64_t, shell::SchemeAnswer) override {}
  void quit(int) override {}
  Status install_menu(const shell::Menu&) override { return {}; }
  Status set_zoom_factor(std::uint64_t, double) override { return {}; }
};

// Stands between an engine and its page sink: once armed, it keeps the
// first event there, on the engine's thread that emits it, until the test
// says the quit is over, or a moment at most (a quit that waits for the
// engine is over only after that). It tells when the engine let go of it,
// and the page sink inside with it.
class HeldEvent {
 public:
  engine::EventSink around(engine::EventSink sink) {
    std::shared_ptr<void> let_go(nullptr, [state = state_](void*) {
      std::lock_guard lock(state->mutex);
      state->let_go = true;
      state->changed.notify_all();
    });
    return [state = state_, sink = std::move(sink),
            let_go = std::move(let_go)](const core::model::StreamEnvelope& envelope) {
      {
        std::unique_lock lock(state->mutex);
        if (state->armed) {
          state->armed = false;
          state->held = true;
          state->changed.notify_all();
          state->changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return state->quit_over; });
        }
      }
      sink(envelope);
    };
  }
  void arm() {
    std::lock_guard lock(state_->mutex);
    state_->armed = true;
  }
  bool wait_held() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state_->held; });
  }
  bool let_go() const {
    std::lock_guard lock(state_->mutex);
    return state_->let_go;
  }
  // The quit is over: the event goes on; answers whether the engine then
  // let go of its sink.
  bool quit_over_then_let_go() {
    std::unique_lock lock(state_->mutex);
    state_->quit_over = true;
    state_->changed.notify_all();
    return state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state_->let_go; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;
    bool quit_over = false;
    bool let_go = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The real shell quits while a background rebuild's job is the last holder
// of a project's engine (the application state, and the engine map with it,
// went with the shell's states): the engine ends on that job's thread,
// emitting first, and the page sink it keeps reaches into the shell until
// then. The quit returns only once the engine has let go of it.
TEST(PageEventSinkTest, TheQuittingShellWaitsUntilAnEngineItsOwnJobHeldHasLetGoOfTheSink) {
  testing::TempDir temp;
  QuietBackend backend;
  auto core = std::make_unique<shell::ShellCore>(backend, nullptr);
  HeldEvent held;
  auto created = app_state::new_app_state(temp / "data", held.around(page_event_sink(*core)));
  ASSERT_THAT(created, testing::IsOk());
  std::shared_ptr<app_state::AppState> state = std::move(created).value();
  core->states().manage(state);
  std::filesystem::create_directories(temp / "project");
  auto entry = state->registry().create(temp / "project", "Held", "TW", "indigo");
  ASSERT_THAT(entry, testing::IsOk());

  {
    auto engine = state->engine(entry->id);
    ASSERT_THAT(engine, testing::IsOk());
    held.arm();
    ASSERT_THAT((*engine)->request_rebuild(core::model::RebuildReason::kManual), testing::IsOk());
  }
  state.reset();
  ASSERT_TRUE(held.wait_held()) << "the rebuild emitted nothing";

  core->shut_down();
  const bool let_go_before_the_quit_returned = held.let_go();
  EXPECT_TRUE(held.quit_over_then_let_go()) << "the engine never let go of its sink";
  EXPECT_TRUE(let_go_before_the_quit_returned)
      << "the quit returned while the engine's job still held it, and through its sink the shell";
  core.reset();
}

}  // namespace
}  // namespace tarnwick::lib
