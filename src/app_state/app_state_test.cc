/*
 * Exercises how an app state maps project ids to running engines: started on first use, shared
 * afterwards, and dropped when a project's settings change. The fixture's create() builds the
 * state with a starter that makes counting fake engines, and registered() writes a real project
 * into a temporary folder and enters it in the registry. Tests then compare two counters, starts
 * attempted and engines alive, with what running_engine() reports. The later tests cover
 * chosen-file tokens and the order in which the registry and the preferences are loaded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "app_state/basic_app_state.h"
#include "core/storage/project_store.h"
#include "preferences/preferences_store.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::app_state {
namespace {

namespace fs = std::filesystem;
using core::model::ProjectReference;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;

// A stand-in for the project engine: it remembers the entry it was started
// from and counts itself while alive.
struct FakeEngine {
  // The parameter hides the member of the same name, but both refer to the fixture's counter, so
  // the increment lands there. That counter must outlive the engine.
  FakeEngine(ProjectReference entry, std::atomic<int>& alive) : entry(std::move(entry)), alive(alive) { ++alive; }
  // Pairs with the increment in the constructor above. A copied engine would be counted down
  // without having been counted up, so engines are built in place with make_shared and shared by
  // pointer.
  ~FakeEngine() { --alive; }
  // Answers the entry as it was at the start, so a renamed project shows its new name only through
  // a newly started engine.
  ProjectReference snapshot() const { return entry; }
  Status check_folder() const { return {}; }

  ProjectReference entry;
  std::atomic<int>& alive;
};

using FakeAppState = BasicAppState<FakeEngine>;

class AppStateTest : public ::testing::Test {
 protected:
  fs::path data() const { return temp_ / "data"; }

  // The starter captures the fixture, so the returned state must not outlive it; tests hold it in
  // a local, which is destroyed before the fixture. A failed creation is recorded as a test
  // failure and answers null.
  std::unique_ptr<FakeAppState> create() {
    auto state = FakeAppState::create(data(), [this](const ProjectReference& entry) {
      // Counted before the failure check, so a refused start counts as an attempt too.
      ++starts_;
      // The exchange reads and clears the flag in one step, so setting it fails exactly one start
      // and the next one succeeds.
      if (fail_next_start_.exchange(false)) return Result<std::shared_ptr<FakeEngine>>(AppError::internal("no"));
      return Result<std::shared_ptr<FakeEngine>>(std::make_shared<FakeEngine>(entry, alive_));
    });
    EXPECT_THAT(state, IsOk());
    return state.ok() ? std::move(state).value() : nullptr;
  }

  // A registered project; answers its id.
  std::string registered(FakeAppState& state, const std::string& name) {
    // The name doubles as the folder name, so two projects in one test need different names.
    fs::path root = temp_ / name;
    fs::create_directories(root);
    auto document = core::storage::initialize_project(root, name, "TW", "indigo", "2025-03-01T09:30:00Z");
    EXPECT_THAT(document, IsOk());
    // Registration comes after initialize_project, which puts the project into the folder that is
    // being registered.
    EXPECT_THAT(state.registry().register_project(root), IsOk());
    return document.ok() ? document->project().id : "";
  }

  TempDir temp_;
  std::atomic<int> starts_ = 0;
  std::atomic<int> alive_ = 0;
  std::atomic<bool> fail_next_start_ = false;
};

TEST_F(AppStateTest, AnUnknownProjectStartsNothing) {
  auto state = create();
  auto engine = state->engine("ghost");
  EXPECT_THAT(engine, HasMessage("Unknown project id: ghost"));
  EXPECT_THAT(engine, HasCode(ErrorCode::kInvalidProject));
  EXPECT_EQ(starts_, 0);
}

TEST_F(AppStateTest, TheFirstUseStartsTheEngineAndLaterUsesShareIt) {
  auto state = create();
  const std::string id = registered(*state, "Alpha");
  auto first = state->engine(id);
  ASSERT_THAT(first, IsOk());
  auto second = state->engine(id);
  ASSERT_THAT(second, IsOk());
  // Comparing the pointers shows that both calls got the same engine, not two with equal contents.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(starts_, 1);

  auto snapshot = state->open_snapshot(id);
  ASSERT_THAT(snapshot, IsOk());
  EXPECT_EQ(snapshot->name, "Alpha");
  EXPECT_EQ(starts_, 1);
}

TEST_F(AppStateTest, AFailedStartRecordsNothing) {
  auto state = create();
  const std::string id = registered(*state, "Alpha");
  fail_next_start_ = true;
  EXPECT_THAT(state->engine(id), HasCode(ErrorCode::kInternal));
  // running_engine looks without starting: the total of 2 below is the failed attempt plus the
  // retry, with nothing added by this call.
  EXPECT_EQ(state->running_engine(id), nullptr);
  EXPECT_THAT(state->engine(id), IsOk());
  EXPECT_EQ(starts_, 2);
}

TEST_F(AppStateTest, ASettingsChangeReplacesTheEngineAndARefusedOneKeepsIt) {
  auto state = create();
  const std::string id = registered(*state, "Old");
  auto old_engine = state->engine(id);
  ASSERT_THAT(old_engine, IsOk());

  EXPECT_THAT(state->update_project_name(id, ""), HasCode(ErrorCode::kParseFailed));
  EXPECT_EQ(state->running_engine(id), *old_engine) << "a refused change leaves the engine running";

  ASSERT_THAT(state->update_project_name(id, "New"), IsOk());
  EXPECT_EQ(state->running_engine(id), nullptr);
  EXPECT_EQ(alive_, 1) << "the command that still holds the old engine keeps it alive";
  // Overwriting the result with an error releases the last shared pointer to the old engine, so
  // the count falls from 1 to 0.
  old_engine = Result<std::shared_ptr<FakeEngine>>(AppError::internal("released"));
  EXPECT_EQ(alive_, 0);

  auto snapshot = state->open_snapshot(id);
  ASSERT_THAT(snapshot, IsOk());
  EXPECT_EQ(snapshot->name, "New");
  // One start for the old engine and one for open_snapshot, which found none running after the
  // rename.
  EXPECT_EQ(starts_, 2);
}

TEST_F(AppStateTest, EveryProjectChangeDropsItsEngineAndOnlyThatOne) {
  struct Case {
    std::string name;
    std::function<Status(FakeAppState&, const std::string& id)> change;
  };
  // The changes answer results with different value types; this keeps just success or the error,
  // so that one function type fits them all.
  auto status_of = [](const auto& result) -> Status {
    if (result.ok()) return {};
    return result.error();
  };
  // The cases run in order on one project and build on each other: "label" adds the bug label that
  // the registry change later renames, and "remove" must be last because the loop could not start
  // an engine for an unregistered id.
  const Case cases[] = {
      {"theme", [&](FakeAppState& s, const std::string& id) { return status_of(s.update_project_theme(id, "clay")); }},
      {"label",
       [&](FakeAppState& s, const std::string& id) { return status_of(s.add_project_label(id, "bug", "Bug", "red")); }},
      {"attention days",
       [&](FakeAppState& s, const std::string& id) { return status_of(s.set_attention_days(id, 3)); }},
      {"property",
       [&](FakeAppState& s, const std::string& id) {
         return status_of(s.set_property_enabled(id, core::ticket::Property::kEstimate, true));
       }},
      {"estimate system",
       [&](FakeAppState& s, const std::string& id) {
         return status_of(s.set_estimate_system(id, core::project::EstimateSystem::kFibonacci));
       }},
      {"conversion",
       [&](FakeAppState& s, const std::string& id) { return status_of(s.set_estimate_conversion(id, 6, 4)); }},
      {"t-shirt scale",
       [&](FakeAppState& s, const std::string& id) {
         return status_of(s.set_tshirt_scale(id, {"s", "m"}));
       }},
      {"relocate to its own folder",
       [&](FakeAppState& s, const std::string& id) {
         // The path does not change here, yet the engine is still expected to be dropped.
         return status_of(s.relocate_project(id, s.registry().find(id)->root_path));
       }},
      {"reopened after a registry change",
       [&](FakeAppState& s, const std::string& id) {
         // The label is changed directly on the registry, and its result is then handed to
         // reopened(), which drops the engine if that result is a success.
         return status_of(s.reopened(id, s.registry().update_label(id, "bug", "Defect", std::nullopt)));
       }},
      {"remove", [&](FakeAppState& s, const std::string& id) { return s.remove_project(id); }},
  };
  auto state = create();
  const std::string id = registered(*state, "Changing");
  const std::string bystander = registered(*state, "Bystander");
  ASSERT_THAT(state->engine(bystander), IsOk());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts a fresh engine each round, since the previous case dropped the last one; without it
    // the null check after the change would prove nothing.
    ASSERT_THAT(state->engine(id), IsOk());
    ASSERT_NE(state->running_engine(id), nullptr);
    EXPECT_THAT(c.change(*state, id), IsOk());
    EXPECT_EQ(state->running_engine(id), nullptr);
    EXPECT_NE(state->running_engine(bystander), nullptr);
  }
  // The one left is the bystander's; this test holds no engine pointers of its own, so nothing
  // else could keep a dropped one alive.
  EXPECT_EQ(alive_, 1) << "the dropped engines ended with the map's reference";
}

TEST_F(AppStateTest, AFailedRegistryChangeKeepsTheEngine) {
  auto state = create();
  const std::string id = registered(*state, "Alpha");
  const std::string other = registered(*state, "Other");
  ASSERT_THAT(state->engine(id), IsOk());
  EXPECT_THAT(state->relocate_project(id, state->registry().find(other)->root_path),
              HasMessage("The selected folder is a different Tarnwick project"));
  // An error passed in comes back unchanged, and the engine stays.
  EXPECT_THAT(state->reopened(id, AppError::conflict("refused")), HasCode(ErrorCode::kConflict));
  EXPECT_THAT(state->remove_project("ghost"), HasMessage("Unknown project id: ghost"));
  EXPECT_NE(state->running_engine(id), nullptr);
}

TEST_F(AppStateTest, RemovingAProjectWithoutAnEngineSucceeds) {
  auto state = create();
  const std::string id = registered(*state, "Alpha");
  ASSERT_THAT(state->remove_project(id), IsOk());
  EXPECT_THAT(state->registry().find(id), HasCode(ErrorCode::kInvalidProject));
}

TEST_F(AppStateTest, ChosenFilesAreTakenOnceUnderFreshTokens) {
  auto state = create();
  const std::string first = state->hold_chosen_file("/tmp/picked.png");
  const std::string second = state->hold_chosen_file("/tmp/picked.png");
  EXPECT_NE(first, second);
  // The shape of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  EXPECT_EQ(state->take_chosen_file(first), fs::path("/tmp/picked.png"));
  EXPECT_EQ(state->take_chosen_file(first), std::nullopt);
  EXPECT_EQ(state->take_chosen_file("never-held"), std::nullopt);
  // Taking the first token did not use up the second, although both name the same path.
  EXPECT_EQ(state->take_chosen_file(second), fs::path("/tmp/picked.png"));
  EXPECT_THAT(chosen_file_gone_error(), HasMessage("That file is no longer chosen. Choose it again."));
  EXPECT_THAT(chosen_file_gone_error(), HasCode(ErrorCode::kNotFound));
}

TEST_F(AppStateTest, AnInvalidRegistryStopsCreationBeforeThePreferencesAreRead) {
  fs::create_directories(data());
  write_file(data() / registry::kRegistryFileName, "{}");
  write_file(data() / preferences::kPreferencesFileName, "not an object");
  // No engine is requested in this test, so a null starter is enough.
  auto state = FakeAppState::create(data(), nullptr);
  EXPECT_THAT(state, HasMessage("Project registry is invalid and was left untouched: invalid type: map, expected a "
                                "sequence"));
  EXPECT_EQ(read_file(data() / preferences::kPreferencesFileName), "not an object");
  // Together with the unchanged text above, this shows that creation stopped at the registry:
  // reading the bad preferences would have set them aside, as the second half shows.
  EXPECT_FALSE(fs::exists(data() / preferences::kInvalidPreferencesFileName));

  // With a valid registry, the same preferences file is set aside.
  write_file(data() / registry::kRegistryFileName, "[]");
  ASSERT_THAT(FakeAppState::create(data(), nullptr), IsOk());
  EXPECT_TRUE(fs::exists(data() / preferences::kInvalidPreferencesFileName));
}

}  // namespace
}  // namespace tarnwick::app_state
