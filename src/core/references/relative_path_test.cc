/*
 * Checks how a path is named relative to a root: a table of root, path and expected text, then
 * names that are not UTF-8. The paths need not exist, since only their components are compared.
 */
#include "core/references/relative_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::core::references {
namespace {

struct RelativeCase {
  std::string root;
  std::string path;
  std::string shown;
};

TEST(RelativeToTest, StripsTheRootComponentByComponent) {
  const RelativeCase cases[] = {
      {"/p/project", "/p/project/docs/notes.md", "docs/notes.md"},
      {"/p/project/", "/p/project/docs/notes.md", "docs/notes.md"},
      {"/p/project", "/p/project/.tarnwick/tickets/TW-12m/ticket.md", ".tarnwick/tickets/TW-12m/ticket.md"},
      {"/p/project", "/p/project", ""},
      {"project", "project/a.md", "a.md"},
      // Not inside: a name that only starts like the root, a sibling, a
      // path shorter than the root.
      {"/p/pro", "/p/project/a.md", "/p/project/a.md"},
      {"/p/project", "/p/other/a.md", "/p/other/a.md"},
      {"/p/project", "/p", "/p"},
      {"/p/project", "project/a.md", "project/a.md"},
  };
  for (const RelativeCase& c : cases) {
    EXPECT_EQ(relative_to(c.root, c.path), c.shown) << c.root << " " << c.path;
  }
}

TEST(RelativeToTest, ShowsANameThatIsNotUtf8WithReplacementCharacters) {
  // 0xE9 begins a multi-byte UTF-8 sequence that the dot does not continue, so that one byte
  // becomes U+FFFD (EF BF BD). The second check shows the same for a path outside the root, which
  // is given whole.
  EXPECT_EQ(relative_to("/p/project", "/p/project/docs/caf\xE9.md"), "docs/caf\xEF\xBF\xBD.md");
  EXPECT_EQ(relative_to("/p/project", "/q/caf\xE9.md"), "/q/caf\xEF\xBF\xBD.md");
}

}  // namespace
}  // namespace tarnwick::core::references
