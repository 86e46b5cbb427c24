/*
 * Runs the start-up hook against a recording application and a made-up environment, then looks at
 * what it registered, what it wrote and what it returned. The tests follow the hook's order:
 * system services, data folder, application state, updater, zoom and menu, with failures provoked
 * at the data folder, the registry and the menu. A separate test follows the application's
 * lifetime, counting the holds that engines take on it until its states are cleared.
 */
#include "lib/setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "github/star_count.h"
#include "lib/shell_fakes.h"
#include "lib/system_services.h"
#include "platform/tool_link_test_support.h"
#include "registry/registry_store.h"
#include "shell/startup.h"
#include "testing/matchers.h"
#include "testing/recording_application.h"
#include "testing/temp_dir.h"
#include "update/update_path.h"
#include "update_client/signing_test_support.h"
#include "zoom/zoom.h"
#include "zoom/zoom_menu.h"

namespace tarnwick::lib {
namespace {

namespace fs = std::filesystem;
using testing::HasMessage;
using testing::IsOk;

class SetupTest : public ::testing::Test {
 protected:
  // Answers from the map instead of the real environment, with nullptr for a variable that is not
  // set. The returned pointer refers to the map's own string, so it lasts until that entry is
  // changed or removed.
  platform::EnvironmentLookup environment() {
    return [this](const char* name) -> const char* {
      auto found = variables_.find(name);
      return found == variables_.end() ? nullptr : found->second.c_str();
    };
  }
  fs::path data() const { return home_.path() / "data" / "io.tarnwick.desktop"; }

  // Members are built in this order and destroyed in reverse. `variables_` reads the folder's
  // path, so `home_` has to come first, and `app_` comes last so that it is gone before the folder
  // it used.
  testing::TempDir home_;
  std::map<std::string, std::string> variables_{{"XDG_DATA_HOME", (home_.path() / "data").string()}};
  testing::RecordingApplication app_;
};

// A data folder that does not exist yet is created, and a missing registry file counts as an empty
// registry.
TEST_F(SetupTest, RegistersAppStateOverTheDataFolder) {
  ASSERT_THAT(setup(app_, environment()), IsOk());
  std::shared_ptr<app_state::AppState> state = app_.states().get<app_state::AppState>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->registry().list().empty());
  EXPECT_TRUE(fs::is_directory(data()));
}

// The pages the commands open are the build's, handed in by the program;
// services a host registered first are left as they are.
TEST_F(SetupTest, RegistersTheSystemServicesWithTheBuildsPagesUnlessAHostDid) {
  SetupSettings settings;
  settings.repository_url = "https://example.invalid/repository";
  settings.download_page_url = "https://example.invalid/download";
  ASSERT_THAT(setup(app_, settings, environment()), IsOk());
  EXPECT_EQ(system_services(app_).repository_url, settings.repository_url);
  EXPECT_EQ(system_services(app_).download_page_url, settings.download_page_url);
  // The hand-off comes from the real services; the settings supply just the two addresses.
  EXPECT_NE(system_services(app_).handoff, nullptr);

  testing::RecordingApplication hosted;
  auto own = std::make_shared<SystemServices>();
  own->repository_url = "https://host.invalid/repository";
  hosted.states().manage<SystemServices>(own);
  ASSERT_THAT(setup(hosted, settings, environment()), IsOk());
  // Compares addresses: the host's own object is still registered, not a copy of it with the same
  // values.
  EXPECT_EQ(&system_services(hosted), own.get());
  EXPECT_EQ(system_services(hosted).repository_url, "https://host.invalid/repository");
}

TEST_F(SetupTest, RegistersTheZoomAtActualSizeAndInstallsTheMenuWithTheZoomItems) {
  ASSERT_THAT(setup(app_, environment()), IsOk());
  std::shared_ptr<zoom::Zoom> zoom = app_.states().get<zoom::Zoom>();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->level(), 100);
  // The whole list is compared, so the menu must have been set exactly once.
  EXPECT_EQ(app_.menus(), std::vector<shell::Menu>{zoom::with_zoom_items(shell::default_menu("Tarnwick"))});
}

// An application that counts the holds taken on it and those still kept.
class HeldApplication final : public testing::RecordingApplication {
 public:
  std::shared_ptr<void> hold() override {
    std::lock_guard lock(holds_->mutex);
    ++holds_->taken;
    ++holds_->kept;
    // The pointer itself is null; what matters is its deleter, which a shared_ptr runs even for
    // null when its last copy goes. Copies of one hold therefore count as one. The deleter
    // captures the counters by value, so it can still run after the application is gone.
    return std::shared_ptr<void>(nullptr, [holds = holds_](void*) {
      std::lock_guard lock(holds->mutex);
      --holds->kept;
      holds->changed.notify_all();
    });
  }
  int taken() const {
    std::lock_guard lock(holds_->mutex);
    return holds_->taken;
  }
  int kept() const {
    std::lock_guard lock(holds_->mutex);
    return holds_->kept;
  }
  // Waits until every hold is let go; false when one is still kept a
  // minute on.
  bool let_go() {
    std::unique_lock lock(holds_->mutex);
    // The condition is tested before waiting, so this returns at once when nothing is held.
    return holds_->changed.wait_for(lock, std::chrono::minutes(1), [this] { return holds_->kept == 0; });
  }

 private:
  struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0;
    int kept = 0;
  };
  // Shared with each hold's deleter, so the counters last as long as the longest hold.
  std::shared_ptr<Holds> holds_ = std::make_shared<Holds>();
};

// Every engine sends its events through the one sink the setup made: the
// application is held once, however many commands ask for the engine, and
// the quit (the states let go) lets go of it.
TEST_F(SetupTest, TheEnginesHoldTheApplicationOnceThroughTheOneSinkUntilItQuits) {
  HeldApplication app;
  ASSERT_THAT(setup(app, environment()), IsOk());
  std::shared_ptr<app_state::AppState> state = app.states().get<app_state::AppState>();
  ASSERT_NE(state, nullptr);
  fs::create_directories(home_.path() / "project");
  auto entry = state->registry().create(home_.path() / "project", "Held", "TW", "indigo");
  ASSERT_THAT(entry, IsOk());
  const std::string id = "\"projectId\":\"" + entry->id + "\"";
  // The test's own reference is dropped here, otherwise it would keep the state alive after the
  // states are cleared below.
  state.reset();

  // The first call starts the engine; the search and the second open find it running and must not
  // take another hold.
  const std::pair<std::string, std::string> calls[] = {
      {"open_project", "{" + id + "}"},
      {"search_tickets", "{" + id + ",\"query\":\"\"}"},
      {"open_project", "{" + id + "}"},
  };
  for (const auto& [command, body] : calls) {
    SCOPED_TRACE(command);
    EXPECT_EQ(test_support::invoke(app, command, body).reply().kind, test_support::Reply::kResolved);
  }
  ASSERT_NE(app.states().get<app_state::AppState>()->running_engine(entry->id), nullptr);
  // `kept` is what is held now and `taken` is the total so far. The second check also catches a
  // hold that was taken and already released.
  EXPECT_EQ(app.kept(), 1);
  EXPECT_EQ(app.taken(), 1) << "a command made a sink and a hold of its own";

  app.states().clear();
  // Waits instead of reading the count at once, since the last hold may be released on another
  // thread.
  EXPECT_TRUE(app.let_go()) << "the engine or the state still holds the application";
}

TEST_F(SetupTest, OnlyFromItsBundleWithAUsableConfigurationDoesTheProgramGetAnUpdater) {
  auto state_of = [](testing::RecordingApplication& app) {
    std::shared_ptr<update::UpdatePath> path = app.states().get<update::UpdatePath>();
    EXPECT_NE(path, nullptr);
    EXPECT_NE(app.states().get<github::StarCount>(), nullptr);
    // A missing path has already failed the check above; the fallback just avoids a null
    // dereference.
    return path ? path->status().state : update::UpdateState::kUnavailable;
  };
  update_client::test_support::MinisignKeys keys;
  SetupSettings settings;
  settings.version = "0.4.0";
  settings.update = {"https://updates.example.invalid/latest.json", keys.public_key_base64(), std::nullopt};

  // A bare executable (the test program itself).
  ASSERT_THAT(setup(app_, settings, environment()), IsOk());
  EXPECT_EQ(state_of(app_), update::UpdateState::kUnavailable);

  // Stays in force to the end of the test, so the last case differs from this one in its key
  // alone.
  platform::test_support::RunningFromBundle bundle;
  testing::RecordingApplication bundled;
  ASSERT_THAT(setup(bundled, settings, environment()), IsOk());
  // With an updater attached the state reads up to date, although the test has asked for no check.
  EXPECT_EQ(state_of(bundled), update::UpdateState::kUpToDate);

  // A key that cannot be read: no back end, and start-up goes on.
  settings.update.public_key = "not a key";
  testing::RecordingApplication unusable;
  ASSERT_THAT(setup(unusable, settings, environment()), IsOk());
  EXPECT_EQ(state_of(unusable), update::UpdateState::kUnavailable);
}

TEST_F(SetupTest, AMenuThatCannotBeInstalledStopsStartUp) {
  class NoMenuBar final : public testing::RecordingApplication {
    // Installing the menu is the hook's last step and its status is returned unchanged, so this
    // message must come out of setup as it is. The override can be private because setup calls it
    // through the base class.
    Status set_menu(const shell::Menu&) override { return AppError::internal("the main thread is gone"); }
  } app;
  EXPECT_THAT(setup(app, environment()), HasMessage("the main thread is gone"));
}

TEST_F(SetupTest, AnInvalidRegistryStopsStartUpAndIsLeftAsItWas) {
  fs::create_directories(data());
  // Well-formed JSON of the wrong shape: an object where the registry expects a list.
  const std::string bytes = "{\"not\": \"a list\"}\n";
  testing::write_file(data() / registry::kRegistryFileName, bytes);
  Status result = setup(app_, environment());
  ASSERT_THAT(result, HasMessage("Project registry is invalid and was left untouched: invalid type: map, expected a "
                                 "sequence"));
  EXPECT_EQ(shell::setup_failure_line(result.error().message()),
            "Failed to setup app: error encountered during setup hook: Project registry is invalid and was left "
            "untouched: invalid type: map, expected a sequence");
  EXPECT_EQ(testing::read_file(data() / registry::kRegistryFileName), bytes);
  // The state is registered only after the registry has been read, so a failed start leaves none
  // behind.
  EXPECT_EQ(app_.states().get<app_state::AppState>(), nullptr);
}

TEST_F(SetupTest, WithoutAHomeThereIsNoDataFolder) {
  // Removes XDG_DATA_HOME, the only entry, so the lookup finds neither it nor HOME, whatever the
  // machine running the test has set.
  variables_.clear();
  EXPECT_THAT(setup(app_, environment()), HasMessage("HOME is not set, so the project registry cannot be located"));
  EXPECT_EQ(app_.states().get<app_state::AppState>(), nullptr);
}

}  // namespace
}  // namespace tarnwick::lib
