/*
 * Checks the two line readers with tables of input and expected result, and NestedMapping by
 * parsing short blocks, editing them and comparing the stored pieces or render() output as exact
 * text. Spaces, blank lines and line feeds in the literals therefore count.
 */
#include "core/yaml/nested_mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::core::yaml {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

// Only a value that starts with "#" counts as empty; a comment after a real value stays part of
// it. The url row shows that later colons belong to the value.
TEST(HeaderValueTest, Table) {
  struct Case {
    std::string text;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"labels: [a, b]\n  - ignored\n", "[a, b]"},
      {"  key:   spaced value  \n", "spaced value"},
      {"key:\n  child: 1\n", ""},
      {"key: # a comment\n", ""},
      {"key: a # not only a comment\n", "a # not only a comment"},
      {"no colon here\n", ""},
      {"url: http://x\n", "http://x"},
      {"last: line", "line"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(header_value(c.text), c.value) << c.text;
}

// The "- item" row shows that child_key() does not filter list items; parse() rejects them before
// it asks for a key.
TEST(ChildKeyTest, Table) {
  struct Case {
    std::string line;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"  name: Amy\n", "name"},  {"  name   : Amy\n", "name"}, {"key:value\n", "key"}, {"  \"a b\": 1\n", "a b"},
      {"  'it''s': 1\n", "it's"}, {"  \"a:b\": 1\n", "\"a"},  // the first colon lies inside the quotes
      {"no colon\n", ""},         {"  - item: 1\n", "- item"},
  };
  for (const Case& c : cases) EXPECT_EQ(child_key(c.line), c.key) << c.line;
}

TEST(NestedMappingTest, ParseSplitsHeaderPrefixAndChildren) {
  const std::string text =
      "labels: # slugs\n"
      "  # the first comment\n"
      "  bug:\n"
      "    name: Bug\n"
      "\n"
      "  ui: {name: UI}\n"
      "  - stray item\n";
  NestedMapping m = NestedMapping::parse(text);
  EXPECT_EQ(m.header, "labels: # slugs\n");
  EXPECT_EQ(m.key, "labels");
  EXPECT_EQ(m.header_indent, 0u);
  EXPECT_EQ(m.prefix, "  # the first comment\n");
  EXPECT_THAT(m.child_indent, Optional(2u));
  ASSERT_EQ(m.children.size(), 2u);
  EXPECT_EQ(m.children[0].key, "bug");
  EXPECT_EQ(m.children[0].text, "  bug:\n    name: Bug\n\n");
  EXPECT_EQ(m.children[1].text, "  ui: {name: UI}\n  - stray item\n");
  // Header, prefix and children joined must equal the input, which proves that parse() drops no
  // line and keeps their order.
  std::string joined = m.header + m.prefix;
  for (const auto& c : m.children) joined += c.text;
  EXPECT_EQ(joined, text);
}

// Two of these items contain a colon, yet none sets child_indent, so all three lines land in
// prefix.
TEST(NestedMappingTest, ListItemsNeverBecomeChildren) {
  NestedMapping m = NestedMapping::parse("values:\n  - a: 1\n  -\n  - \"b: 2\"\n");
  EXPECT_TRUE(m.children.empty());
  EXPECT_EQ(m.prefix, "  - a: 1\n  -\n  - \"b: 2\"\n");
  EXPECT_EQ(m.child_indent, std::nullopt);
}

// The first child stands at 3 spaces, so the lines at 5 and at 2 both stay in its text, and "b" at
// 3 starts the next child.
TEST(NestedMappingTest, OnlyLinesAtTheFirstChildsIndentationAreChildren) {
  NestedMapping m = NestedMapping::parse("p:\n   a: 1\n     deep: 2\n  shallow: 3\n   b: 4\n");
  ASSERT_EQ(m.children.size(), 2u);
  EXPECT_EQ(m.children[0].text, "   a: 1\n     deep: 2\n  shallow: 3\n");
  EXPECT_EQ(m.children[1].key, "b");
}

TEST(NestedMappingTest, Render) {
  // parse() does not look inside an inline value, so children is empty here although the header
  // holds "a: 1".
  NestedMapping m = NestedMapping::parse("  p: {a: 1}\n  # note\n");
  // No children: an empty flow mapping, then prefix.
  EXPECT_EQ(m.render(), "  p: {}\n  # note\n");
  m.set_child("a", "    a: 1\n");
  // A header with an inline value is written afresh.
  EXPECT_EQ(m.render(), "  p:\n  # note\n    a: 1\n");

  // The key field holds the unquoted text, but render() takes the key from the header, so the
  // quotes survive.
  NestedMapping quoted = NestedMapping::parse("\"my key\": []\n");
  EXPECT_EQ(quoted.render(), "\"my key\": {}\n");
}

TEST(NestedMappingTest, SetChildKeepsClosingCommentsAtTheEnd) {
  // The comment "# about a" has a content line after it, so it stays with "a"; only the three
  // lines after "deeper: x" are closing lines and move behind "b".
  NestedMapping m = NestedMapping::parse("p:\n  a: 1\n  # about a\n    deeper: x\n\n# closing\n\n");
  m.set_child("b", "  b: 2\n");
  EXPECT_EQ(m.render(), "p:\n  a: 1\n  # about a\n    deeper: x\n  b: 2\n\n# closing\n\n");
  // By now "b" holds the closing lines, so replacing the whole text of "a" leaves them in place.
  m.set_child("a", "  a: 9\n");
  EXPECT_EQ(m.render(), "p:\n  a: 9\n  b: 2\n\n# closing\n\n");
}

// Both the old last child and the new text lack a line feed; set_child() adds one to each, so the
// two keys do not run together and the output ends with one.
TEST(NestedMappingTest, SetChildAfterALastLineWithoutLineFeed) {
  NestedMapping m = NestedMapping::parse("p:\n  a: 1");
  m.set_child("b", "  b: 2");
  EXPECT_EQ(m.render(), "p:\n  a: 1\n  b: 2\n");
}

TEST(NestedMappingTest, EmptyText) {
  NestedMapping m = NestedMapping::parse("");
  EXPECT_EQ(m.header, "");
  EXPECT_TRUE(m.children.empty());
}

}  // namespace
}  // namespace tarnwick::core::yaml
