/*
 * Fixes the exact text that values get when written in block style, and which flow values are
 * refused. Leaves are rendered directly; flow values go first as parsed nodes, then as text inside
 * a whole key block.
 */
#include "core/yaml/block_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/yaml/leaf.h"
#include "core/yaml/reader.h"
#include "testing/matchers.h"

namespace tarnwick::core::yaml {
namespace {

using ::tarnwick::testing::HasCode;
using ::testing::Optional;

TEST(LeafTest, Render) {
  EXPECT_EQ(Leaf(Leaf::Scalar{"a: b"}).render(2, "title"), "  title: \"a: b\"\n");
  EXPECT_EQ(Leaf(Leaf::Raw{"2.5"}).render(0, "hours"), "hours: 2.5\n");
  EXPECT_EQ(Leaf(Leaf::List{}).render(0, "labels"), "labels: []\n");
  // The items stand two spaces deeper than the key, and "-x" is quoted.
  EXPECT_EQ(Leaf(Leaf::List{{"bug", "-x"}}).render(2, "values"), "  values:\n    - bug\n    - \"-x\"\n");
}

TEST(RenderBlockValueTest, Table) {
  struct Case {
    std::string flow;
    std::optional<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"[]", "k: []\n"},
      {"{}", "k: {}\n"},
      {"[a, 'b c', 5, ~, true]", "k:\n  - a\n  - b c\n  - 5\n  - null\n  - true\n"},
      {"{a: 1, 'b: c': [x], d: {e: f}, g: {}}", "k:\n  a: 1\n  \"b: c\":\n    - x\n  d:\n    e: f\n  g: {}\n"},
      {"plain", "k: plain\n"},
      {"\"yes\"", "k: \"yes\"\n"},
      {"[[a]]", std::nullopt},
      {"[{a: 1}]", std::nullopt},
      {"{1: a}", std::nullopt},
      {"{true: a}", std::nullopt},
      {"{a: 1, a: 2}", std::nullopt},
      {"{a: !t x}", std::nullopt},
      {"!t [a]", std::nullopt},
  };
  for (const Case& c : cases) {
    ReadResult<Node> doc = parse_document(c.flow);
    // Each text must parse, so that a nullopt below is the renderer's refusal and not the
    // parser's.
    ASSERT_TRUE(doc.ok()) << c.flow;
    EXPECT_EQ(render_block_value("k", *doc, 0), c.lines) << c.flow;
  }
  ReadResult<Node> doc = parse_document("{a: {b: 1}}");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(render_block_value("k", *doc, 4), "    k:\n      a:\n        b: 1\n");
  // The first level of children would need 65534 + 2 = 65536 spaces, one more than a uint16_t
  // holds.
  EXPECT_EQ(render_block_value("k", *doc, 65534), std::nullopt);
}

TEST(ExpandedTest, RewritesInlineFlowValuesOnly) {
  EXPECT_THAT(expanded("p: {a: 1} # c\n  # after\n", "p", 0), Optional(std::string("p:\n  a: 1\n  # after\n")));
  EXPECT_THAT(expanded("  p: [x]\n", "p", 2), Optional(std::string("  p:\n    - x\n")));
  // None of these has a flow value after the colon: a brace in a comment or in quotes does not
  // count, so the text comes back unchanged.
  for (std::string block : {"p: plain\n", "p:\n  a: 1\n", "p: # {not flow}\n", "p: \"{quoted}\"\n"}) {
    EXPECT_THAT(expanded(block, "p", 0), Optional(block));
  }
}

TEST(ExpandedTest, RefusesWhatItCannotRewrite) {
  // The last two open a flow value that does not close on its own line.
  for (std::string block : {"p: {1: a}\n", "p: {a: 1, a: 2}\n", "p: [[a]]\n", "p: [a,\n  b]\n", "p: {a: b\n"}) {
    Result<std::string> r = expanded(block, "p", 0);
    EXPECT_THAT(r, HasCode(ErrorCode::kParseFailed)) << block;
    if (!r.ok()) {
      EXPECT_TRUE(r.error().recoverable());
      EXPECT_THAT(r.error().message(), ::testing::HasSubstr("`p`"));
    }
  }
}

}  // namespace
}  // namespace tarnwick::core::yaml
