// AppState over the real project engine, on a project on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_state.h"
#include "core/storage/project_store.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::app_state {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::TempDir;

// Follows a settings change through the whole state: the registry stores the new name, reopened
// drops the running engine, and open_snapshot, finding none, starts another that reads the project
// again.
TEST(ProjectEngineState, ARenameStartsAFreshEngineThatReadsTheNewName) {
  TempDir temp;
  const fs::path root = temp / "project";
  fs::create_directories(root);
  auto document = core::storage::initialize_project(root, "Before", "TW", "indigo", "2025-03-01T09:30:00Z");
  ASSERT_THAT(document, IsOk());
  const std::string id = document->project().id;

  auto state = new_app_state(temp / "data", [](const core::model::StreamEnvelope&) {});
  ASSERT_THAT(state, IsOk());
  ASSERT_THAT((*state)->registry().register_project(root), IsOk());
  // Fails in the registry lookup, before any engine is started.
  EXPECT_THAT((*state)->engine("ghost"), HasMessage("Unknown project id: ghost"));

  auto first = (*state)->engine(id);
  ASSERT_THAT(first, IsOk());
  auto again = (*state)->engine(id);
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ(first->get(), again->get());
  EXPECT_EQ((*first)->snapshot().project.name, "Before");

  ASSERT_THAT((*state)->update_project_name(id, "After"), IsOk());
  auto snapshot = (*state)->open_snapshot(id);
  ASSERT_THAT(snapshot, IsOk());
  EXPECT_EQ(snapshot->project.name, "After");
  // Compared in canonical form, which differs from root when the temporary folder is reached
  // through a symbolic link.
  EXPECT_EQ(snapshot->project.root_path, fs::canonical(root).string());
  EXPECT_EQ(snapshot->sequence, 0u);
  // The test's own reference keeps the old engine alive, so a new engine cannot reuse its address
  // and unequal pointers do mean two engines.
  EXPECT_NE((*state)->running_engine(id), *first) << "the old engine is no longer the project's";
}

}  // namespace
}  // namespace tarnwick::app_state
