#include "core/yaml/subset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/yaml/lines.h"

namespace tarnwick::core::yaml {
namespace {

TEST(LinesWithEndingsTest, KeepsLineFeedsAndCarriageReturns) {
  EXPECT_TRUE(lines_with_endings("").empty());
  std::vector<Line> lines = lines_with_endings("a\r\nb\n\nc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].number, 1u);
  EXPECT_EQ(lines[0].text, "a\r\n");
  EXPECT_EQ(lines[2].text, "\n");
  EXPECT_EQ(lines[3].number, 4u);
  EXPECT_EQ(lines[3].text, "c");
  EXPECT_EQ(lines_with_endings("x\n").size(), 1u);
}

TEST(ValidateSubsetTest, Refusals) {
  struct Case {
    std::string text;
    std::string detail;
    uint32_t line;
  };
  const std::vector<Case> cases = {
      {"a: 1\nb:\tx\n", "a tab character is used for structure", 2},
      {"a:\n\t- x\n", "a tab character is used for structure", 2},
      {"a: |\n  x\nb: \ty\n", "a tab character is used for structure", 3},
      {"a: 1\n---\n", "more than one YAML document in a single block", 2},
      {"a: 1\n...\n", "more than one YAML document in a single block", 2},
      {"--- x\n", "more than one YAML document in a single block", 1},
      {"<<: {a: 1}\n", "a merge key", 1},
      {"a:\n  - <<: x\n", "a merge key", 2},
      {"a: 1\nb: 2\na: 3\n", "a duplicate key: a", 3},
      {"p:\n  x: 1\n  # c\n  x: 2\n", "a duplicate key: x", 4},
      {"a : 1\na: 2\n", "a duplicate key: a", 2},
      {"a: !tag x\n", "an explicit YAML tag", 1},
      {"a:\n  - !x y\n", "an explicit YAML tag", 2},
      {"a: &anchor x\n", "a YAML anchor", 1},
      {"a: *ref\n", "a YAML alias", 1},
      {"- *ref\n", "a YAML alias", 1},
  };
  for (const Case& c : cases) {
    std::optional<Diagnostic> d = validate_subset(c.text);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(*d, Diagnostic::subset(c.detail, c.line)) << c.text;
    EXPECT_EQ(d->message, "Frontmatter uses YAML outside the constrained subset: " + c.detail);
  }
}

TEST(ValidateSubsetTest, Accepted) {
  const std::vector<std::string> cases = {
      "",
      "# comment with a \t tab\n\n\t\n",
      "a:\n  x: 1\nb:\n  x: 1\n",                    // the same child key under two parents
      "l:\n  - name: a\n  - name: a\n",              // each item opens its own scope
      "url: https://example.com:8080/x\n",           // colon without a space is no key
      "http://x: y\nhttp://x: y\n",                  // no key at all, so no duplicate
      "d: |\n  \tindented tab\n\t\n  more\ne: 1\n",  // tabs inside block content and blank lines
      "d: >-\n  a: 1\n  a: 1\n",                     // keys inside block content are text
      "\"q\": 1\n\"q\": 2\n",                        // quoted keys are not checked
      "a: \"!not a tag\"\nb: x!y\n",
      "-\n- x\n",
      "a: [*x]\n",  // flow content is the reader's concern
  };
  for (const std::string& text : cases) {
    std::optional<Diagnostic> d = validate_subset(text);
    EXPECT_FALSE(d.has_value()) << text << " -> " << (d ? d->display() : "");
  }
}

TEST(ValidateSubsetTest, BlockScalarClosesAtTheKeysIndentation) {
  // The tab line is at the opening key's own indentation: structure again.
  std::optional<Diagnostic> d = validate_subset("a:\n  b: |\n    x\n \tc: 1\n");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->line, 4u);
  // A second key after the block scalar is checked for duplicates again.
  d = validate_subset("a: |\n  a: 1\na: 2\n");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->message, "Frontmatter uses YAML outside the constrained subset: a duplicate key: a");
  EXPECT_EQ(d->line, 3u);
}

}  // namespace
}  // namespace tarnwick::core::yaml
