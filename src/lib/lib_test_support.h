// The fixture of the command tests: a data folder with the application
// state registered on a fake application, fake system services, and
// helpers to make projects and read answers.
#ifndef TARNWICK_LIB_LIB_TEST_SUPPORT_H_
#define TARNWICK_LIB_LIB_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/model/events.h"
#include "engine/event_sink.h"
#include "lib/page_event_sink.h"
#include "lib/shell_fakes.h"
#include "lib/system_services.h"
#include "support/json.h"
#include "testing/matchers.h"
#include "testing/recording_application.h"
#include "testing/recording_handoff.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib::test_support {

// The event sink of the engines started in a test, counted while the
// application state or an engine holds a copy. An engine can outlive the application's last
// reference to it (a job of its own may hold it a moment longer, and it then
// ends on that job's thread, watcher and all), and may emit until it lets go
// of its sink: the fake application must stand until then.
class EngineSinks {
 public:
  engine::EventSink track(engine::EventSink sink) {
    {
      std::lock_guard lock(shared_->mutex);
      ++shared_->held;
    }
    std::shared_ptr<void> held(nullptr, [shared = shared_](void*) {
      std::lock_guard lock(shared->mutex);
      --shared->held;
      shared->changed.notify_all();
    });
    return [sink = std::move(sink), held = std::move(held)](const core::model::StreamEnvelope& envelope) {
      sink(envelope);
    };
  }
  // Waits until nothing holds a tracked sink.
  bool wait_until_let_go(std::chrono::seconds limit) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] { return shared_->held == 0; });
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// A data folder with the application state registered on a fake
// application, fake system services, and helpers to make projects.
class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto state = app_state::AppState::create(temp_ / "data",
                                             app_state::project_engine_starter(sinks_->track(page_event_sink(app_))));
    ASSERT_THAT(state, ::tarnwick::testing::IsOk());
    state_ = std::shared_ptr<app_state::AppState>(std::move(state).value());
    app_.states().manage(state_);
    services_->handoff = &handoff_;
    services_->environment = [this](const char* name) -> const char* {
      auto found = environment_.find(name);
      return found == environment_.end() ? nullptr : found->second.c_str();
    };
    services_->monotonic_now = [this] { return now_; };
    services_->process_started = [this] { return started_; };
    services_->print_line = [this](std::string_view line) { lines_.emplace_back(line); };
    services_->repository_url = "https://github.com/example/tarnwick";
    services_->download_page_url = "https://tarnwick.example/download";
    app_.states().manage(services_);
  }

  // The application lets go of its states, and the engines with them, and
  // the test waits for every engine to have ended before the application
  // goes (see EngineSinks).
  void TearDown() override {
    state_.reset();
    app_.states().clear();
    EXPECT_TRUE(sinks_->wait_until_let_go(std::chrono::seconds(60)))
        << "an engine still holds its event sink a minute after the application let go of it";
  }

  // A new project folder `name` (key TW) created through the registry;
  // answers its id.
  std::string create_project(const std::string& name) {
    const std::filesystem::path root = temp_ / name;
    std::filesystem::create_directories(root);
    auto entry = state_->registry().create(root, name, "TW", "indigo");
    EXPECT_THAT(entry, ::tarnwick::testing::IsOk());
    return entry.ok() ? entry->id : "";
  }

  std::filesystem::path registry_file() const { return state_->registry().registry_path(); }

  // The answer of a synchronous call, parsed; fails the test when the call
  // did not resolve.
  support::Json resolved(const Call& call) {
    const Reply reply = call.reply();
    EXPECT_EQ(reply.kind, Reply::kResolved) << reply.body;
    auto parsed = support::parse_json(reply.body);
    return parsed.value_or(support::Json());
  }
  // The AppError a synchronous call rejected with, parsed.
  support::Json rejected(const Call& call) {
    const Reply reply = call.reply();
    EXPECT_EQ(reply.kind, Reply::kRejectedJson) << reply.body;
    auto parsed = support::parse_json(reply.body);
    return parsed.value_or(support::Json());
  }

  ::tarnwick::testing::TempDir temp_;
  std::shared_ptr<EngineSinks> sinks_ = std::make_shared<EngineSinks>();
  testing::RecordingApplication app_;
  std::shared_ptr<app_state::AppState> state_;
  testing::RecordingHandoff handoff_;
  std::shared_ptr<SystemServices> services_ = std::make_shared<SystemServices>();
  std::map<std::string, std::string> environment_;
  MonotonicInstant now_{};
  std::optional<MonotonicInstant> started_;
  std::vector<std::string> lines_;
};

}  // namespace tarnwick::lib::test_support

#endif  // TARNWICK_LIB_LIB_TEST_SUPPORT_H_
