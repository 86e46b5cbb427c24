#include "core/attachments/outside_references.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using ::testing::ElementsAre;

ticket::Ticket with_references(const std::vector<std::pair<std::string, std::string>>& references) {
  ticket::Ticket ticket;
  for (const auto& [id, path] : references) ticket.references.push_back({id, path, "2026-01-01T00:00:00Z", {}});
  return ticket;
}

TEST(StartsWithComponentsTest, ComparesWholeComponents) {
  EXPECT_TRUE(starts_with_components("/p/docs/a.md", "/p"));
  EXPECT_TRUE(starts_with_components("/p/docs/a.md", "/p/"));
  EXPECT_TRUE(starts_with_components("/p", "/p"));
  EXPECT_FALSE(starts_with_components("/project/a.md", "/p"));
  EXPECT_FALSE(starts_with_components("/a.md", "/p"));
  EXPECT_FALSE(starts_with_components("/p/a.md", ""));
}

TEST(OutsideReferencesTest, ListsWhatResolvesOutsideTheProject) {
  TempDir dir;
  const fs::path root = dir / "project";
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(root / "docs");
  fs::create_directories(elsewhere);
  write_file(root / "docs/plan.md", "plan");
  write_file(elsewhere / "secret.md", "secret");
  fs::create_directory_symlink(elsewhere, root / "docs/shared");
  fs::create_directory_symlink(root, dir / "alias");

  const ticket::Ticket ticket = with_references({
      {"ref-inside", "docs/plan.md"},
      {"ref-missing-inside", "docs/gone.md"},
      {"ref-folder", "docs/"},
      {"ref-absolute-inside", (root / "docs/plan.md").string()},
      {"ref-through-link", "docs/shared/secret.md"},
      {"ref-absolute-outside", (elsewhere / "secret.md").string()},
      {"ref-missing-outside", (elsewhere / "gone.md").string()},
      {"ref-neighbour", (dir / "project-old/a.md").string()},
  });
  EXPECT_THAT(outside_references(root, ticket),
              ElementsAre("ref-through-link", "ref-absolute-outside", "ref-missing-outside", "ref-neighbour"));

  // Given through a link, the root still holds what lies under its real
  // path, and a missing file named through the root as given.
  const ticket::Ticket through_alias = with_references({
      {"ref-real", (root / "docs/plan.md").string()},
      {"ref-alias-missing", (dir / "alias/docs/gone.md").string()},
      {"ref-alias-link", (dir / "alias/docs/shared/secret.md").string()},
  });
  EXPECT_THAT(outside_references(dir / "alias", through_alias), ElementsAre("ref-alias-link"));
}

TEST(OutsideReferencesTest, RootThatDoesNotResolveIsTakenAsGiven) {
  TempDir dir;
  const ticket::Ticket ticket = with_references({{"ref-a", "docs/a.md"}, {"ref-b", "/elsewhere/b.md"}});
  EXPECT_THAT(outside_references(dir / "gone", ticket), ElementsAre("ref-b"));
}

}  // namespace
}  // namespace tarnwick::core::attachments
