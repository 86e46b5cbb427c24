/*
 * Checks the path splitter on its own, then runs one list of entries through a single EntryRules
 * object. The order of that list matters: its first row sets the root that the later rows are
 * judged against, and the last line confirms that no later row changed it.
 */
#include "bundle_replace/entry_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick::bundle_replace {
namespace {

TEST(EntryPathTest, SplitsAsTheSystemDoes) {
  using K = Component::Kind;
  EXPECT_EQ(split_components("a//b/./c/"), (std::vector<Component>{{K::kName, "a"}, {K::kName, "b"}, {K::kName, "c"}}));
  EXPECT_EQ(split_components("./a"), (std::vector<Component>{{K::kCurrent, {}}, {K::kName, "a"}}));
  // Splitting resolves nothing: the "." after the root is dropped, but "a/.." stays as a name and
  // a parent.
  EXPECT_EQ(split_components("/./a/.."), (std::vector<Component>{{K::kRoot, {}}, {K::kName, "a"}, {K::kParent, {}}}));
  EXPECT_TRUE(split_components("").empty());
}

// One entry and the answer it must get; a `refusal` of nullopt means the entry is accepted.
struct RuleCase {
  const char* path;
  LinkKind link;
  const char* target;
  std::optional<std::string_view> refusal;
};

// One archive's entries in order: the first sets the root.
TEST(EntryPathTest, RefusesWhatCouldLeaveTheBundle) {
  // The link rows turn on the starting depth. App.app/a/l starts at 1, so ".." ends at 0 and
  // passes, while "x/../../.." goes 2, 1, 0 and fails at the last step.
  const RuleCase cases[] = {
      {"App.app/", LinkKind::kNone, "", std::nullopt},
      {"App.app/Contents/./MacOS/run", LinkKind::kNone, "", std::nullopt},
      {"App.app/._x", LinkKind::kNone, "", kAppleDouble},
      {"App.app/._", LinkKind::kNone, "", kAppleDouble},
      {"App.app/_x", LinkKind::kNone, "", std::nullopt},
      {"App.app/.x", LinkKind::kNone, "", std::nullopt},
      {"App.app/a/..", LinkKind::kNone, "", kNotPlain},
      {"", LinkKind::kNone, "", kEmpty},
      {"//", LinkKind::kNone, "", kNotPlain},
      {"Other.app/x", LinkKind::kNone, "", kOutsideBundle},
      {"App.app/l", LinkKind::kSymbolic, ".", std::nullopt},
      {"App.app/l", LinkKind::kSymbolic, "..", kLinksOutside},
      {"App.app/a/l", LinkKind::kSymbolic, "..", std::nullopt},
      {"App.app/a/l", LinkKind::kSymbolic, "x/../../..", kLinksOutside},
      {"App.app/a/b/l", LinkKind::kSymbolic, "../../x", std::nullopt},
      {"App.app/a/b/l", LinkKind::kSymbolic, "../../../x", kLinksOutside},
      {"App.app/l", LinkKind::kSymbolic, "/App.app", kLinksOutside},
      {"App.app/h", LinkKind::kHard, "App.app/a", std::nullopt},
      {"App.app/h", LinkKind::kHard, "./App.app/a", kLinksOutside},
      {"App.app/h", LinkKind::kHard, "App.app/._a", kLinksOutside},
      {"App.app/h", LinkKind::kHard, "", kLinksOutside},
  };
  // Shared by all rows; a new object for each would take Other.app as a root of its own and accept
  // it.
  EntryRules rules;
  for (const RuleCase& c : cases) {
    EXPECT_EQ(rules.refusal(c.path, c.link, c.target), c.refusal) << c.path << " -> " << c.target;
  }
  EXPECT_EQ(rules.root(), "App.app");
}

}  // namespace
}  // namespace tarnwick::bundle_replace
