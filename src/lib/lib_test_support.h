// The fixture of the command tests: a data folder with the application
// state registered on a fake application, fake system services, and
// helpers to make projects and read answers.
#ifndef TARNWICK_LIB_LIB_TEST_SUPPORT_H_
#define TARNWICK_LIB_LIB_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "lib/shell_fakes.h"
#include "lib/system_services.h"
#include "support/json.h"
#include "testing/matchers.h"
#include "testing/recording_application.h"
#include "testing/recording_handoff.h"
#include "testing/temp_dir.h"

namespace tarnwick::lib::test_support {

// A data folder with the application state registered on a fake
// application, fake system services, and helpers to make projects.
class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto state = app_state::new_app_state(temp_ / "data");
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
