#include "core/yaml/plain_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/yaml/node_dump.h"
#include "core/yaml/subset.h"
#include "testing/matchers.h"

namespace tarnwick::core::yaml {
namespace {

// Texts the quick reader takes: its tree must be the general reader's.
TEST(PlainBlockTest, TakesTheWrittenShapesAndReadsThemAsTheGeneralReaderDoes) {
  const std::vector<std::string> texts = {
      "id: evt_1\n",
      "id: evt_2c7a90d5\nkind: comment\noccurred_at: 2026-07-20T00:00:00.000Z\nactor:\n  type: agent\n"
      "  id: scout-7\n  name: Scout Seven\nchanges:\n  - field: status\n    from: todo\n    to: in_progress\n"
      "  - field: title\n    to: x\n",
      "labels:\n  - ui\n  - auth\ntitle: Fix [the] form, {soon}\n",
      "assignee:\nrank:\nkey: TW-7\n",
      "a:\n   b:\n       c: 1\n   d: 2\ne: 3\n",
      "s:\n    - x\n    - k: 1\n      m:\n    - y\n",
      "name: Café — plan 😀\nsize: 12\nn: a-\n",
      "v: ~\nw: null\nx: true\ny: 1.5\nz: 00012\nt: 1:30\n",
      "url: http://example.com/a?b=c#d\nsum: a#b\ndots: ...\n",
      "k:    spaced value\n",
      "from: \"false\"\nto: \"[x] Step: one # two\"\nempty: \"\"\ns:\n  - \" padded \"\n",
  };
  // A long value, and nesting as deep as the quick reader goes.
  std::vector<std::string> all = texts;
  all.push_back("title: " + std::string(100000, 'x') + "\n");
  std::string deep;
  for (size_t level = 0; level < 17; ++level) deep += std::string(level, ' ') + "k:\n";
  all.push_back(deep);
  for (const std::string& text : all) {
    SCOPED_TRACE(text.substr(0, 200));
    std::optional<Node> quick = read_plain_block(text);
    ASSERT_TRUE(quick.has_value());
    ReadResult<Node> general = parse_document(text);
    ASSERT_TRUE(general.ok());
    EXPECT_EQ(dump_node(*quick), dump_node(*general));
    EXPECT_FALSE(validate_subset(text).has_value());
  }
}

// Everything else goes to the general reader.
TEST(PlainBlockTest, LeavesEverythingElseToTheGeneralReader) {
  const std::vector<std::string> texts = {
      "",
      "id: evt_1",                // no final line feed
      "id: 'evt_1'\n",            // single-quoted
      "id: \"a\\\"b\"\n",         // an escape in quotes
      "id: \"a\" b\n",            // text after the quotes
      "id: \"a\n",                // no closing quote
      "labels: [a, b]\n",         // flow
      "a: {b: c}\n",              //
      "# note\nid: x\n",          // comment
      "id: x # note\n",           //
      "id: x\n\nkind: y\n",       // blank line
      "id:\tx\n",                 // tab
      "id: x\r\n",                // carriage return
      "id: !tag x\n",             // tag, anchor, alias
      "id: &a x\nb: *a\n",        //
      "body: |\n  text\n",        // block scalar
      "title: one\n  two\n",      // multi-line plain value
      "id: x\nid: y\n",           // a key twice
      "\"id\": x\n",              // keys that are not simple words
      "a b: x\n",                 //
      "? a\n: b\n",               //
      "  id: x\n",                // indented first line
      "a:\n  b: 1\n c: 2\n",      // odd indentation
      "a:\n- x\n",                // sequence at its key's column
      "s:\n  -  x\n",             //
      "s:\n  - - x\n",            //
      "v: a: b\n",                // values that would end early
      "v: x:\n",                  //
      "v: x \n",                  //
      "v: -1\n",                  // indicator first
      "v: a\u2028b\n",            // line and page separators, BOM
      "v: \ufeffx\n",             //
      "v: \xc3\n",                // not UTF-8
      "v: a\x01\n",               // controls
      "---\nid: x\n",             // document markers
      "%YAML 1.2\n---\nid: x\n",  //
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_plain_block(text).has_value());
  }
}

// Lines a nested block can hide that leave the plain shape: document
// markers and directives, explicit and empty keys, comments inside flow
// collections. The quick reader gives up on each, so a header reads as the
// subset check and the general reader judge it: refused by the subset where
// it refuses, else as the general reader reads it.
TEST(PlainBlockTest, GivesUpOnLinesThatTheSubsetOrTheGeneralReaderJudge) {
  const std::string markers =
      "Frontmatter uses YAML outside the constrained subset: more than one YAML document in a single block";
  struct Case {
    std::string text;
    std::optional<std::string> subset;  // the subset's refusal, if any
  };
  const std::vector<Case> cases = {
      {"id: x\nextra:\n  a: 1\n  ---\n", markers},
      {"id: x\nextra:\n  ---\n", markers},  // the general reader takes "---" for a value here
      {"id: x\nextra:\n  a: 1\n  ...\n", markers},
      {"id: x\nextra:\n  a:\n    --- x\n", markers},
      {"id: x\ns:\n  - a\n  ---\n", markers},
      {"id: x\n---\n", markers},
      {"id: x\nextra:\n  ? a\n  : b\n", std::nullopt},
      {"id: x\n? extra\n: b\n", std::nullopt},
      {"id: x\nextra:\n  : b\n", std::nullopt},
      {"id: x\n: b\n", std::nullopt},
      {"id: x\nextra: [a, # note\n  b]\n", std::nullopt},
      {"id: x\nextra: {a: b # note\n  }\n", std::nullopt},
      {"%YAML 1.2\n---\nid: x\n", markers},
      {"%YAML 1.2\nid: x\n", std::nullopt},
      {"id: x\nextra:\n  %x: 1\n", std::nullopt},
  };
  std::string id;
  auto read_id = [&id](StructReader& reader) { reader.required("id", id); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(read_plain_block(c.text).has_value());
    const std::optional<Diagnostic> subset = validate_subset(c.text);
    ASSERT_EQ(subset.has_value(), c.subset.has_value());
    if (subset) {
      EXPECT_EQ(subset->message, *c.subset);
    }
    const std::optional<Diagnostic> read = read_subset_struct(c.text, "IdHeader", read_id);
    const std::optional<Diagnostic> expected = subset ? subset : read_struct(c.text, "IdHeader", read_id);
    EXPECT_EQ(read, expected);
  }
}

TEST(PlainBlockTest, QuickReadersGiveTheGeneralReadersFaults) {
  // Left to the general reader, so its message and line come back.
  ReadResult<Node> document = parse_document_quickly("a: [b\n");
  ASSERT_FALSE(document.ok());
  const Diagnostic general = parse_document("a: [b\n").diagnostic();
  EXPECT_EQ(document.diagnostic().message, general.message);
  EXPECT_EQ(document.diagnostic().line, general.line);

  // The subset's refusal comes before the struct's, quick shape or not.
  std::string id;
  auto read_id = [&id](StructReader& reader) { reader.required("id", id); };
  struct Case {
    std::string text;
    std::optional<std::string> message;
    std::optional<uint32_t> line;
  };
  const std::vector<Case> cases = {
      {"id: evt_1\n", std::nullopt, std::nullopt},
      {"kind: x\n", "missing field `id`", 1},
      {"id:\n  - x\n", "invalid type: sequence, expected a string", 2},
      {"id: x\nid: y\n", validate_subset("id: x\nid: y\n")->message, 2},
      {"id: !t x\n", validate_subset("id: !t x\n")->message, 1},
      {"id: [x\n", parse_document("id: [x\n").diagnostic().message, parse_document("id: [x\n").diagnostic().line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Diagnostic> fault = read_subset_struct(c.text, "IdHeader", read_id);
    ASSERT_EQ(fault.has_value(), c.message.has_value());
    if (!fault) continue;
    EXPECT_EQ(fault->message, *c.message);
    EXPECT_EQ(fault->line, c.line);
  }
  EXPECT_EQ(id, "evt_1");
}

// Generated header-like texts: whatever the quick reader takes, both agree.
TEST(PlainBlockTest, AgreesWithTheGeneralReaderOnGeneratedHeaders) {
  const std::vector<std::string> keys = {"id", "kind", "type", "a_b", "K9", "true", "null"};
  const std::vector<std::string> values = {
      "\"q\"", "\"\"",    "\"a: b\"", "\"~\"", "\"1\"", "x",    "evt_1", "2026-07-20T00:00:00Z",
      "1",     "-",       "~",        "a:b",   "a#b",   "a, b", "[x",    "x]",
      "é",     "a\u00a0", "\u3000",   "1e3",   ".nan",  "a?",   "a'b",   "a\"",
      "...",   "x."};
  const std::vector<std::string> odd_lines = {"---",       "...", "--- x", "? k",        ": v",  "?",
                                              "%YAML 1.2", "%x",  "- ---", "k: [a, # c", "  b]", "- : v"};
  std::mt19937 rng(20260720);
  auto pick = [&rng](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  size_t taken = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int entries = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < entries; ++i) {
      text += pick(keys) + std::to_string(i) + ":";
      switch (rng() % 4) {
        case 0:
          text += "\n";
          break;
        case 1:
          text += "\n  type: " + pick(values) + "\n  id: " + pick(values) + "\n";
          break;
        case 2:
          text += "\n  - field: " + pick(values) + "\n    to: " + pick(values) + "\n  - " + pick(values) + "\n";
          break;
        default:
          text += " " + pick(values) + "\n";
      }
      // Now and then a line of its own that leaves the shape, in or below
      // the entry.
      if (rng() % 8 == 0) text += std::string(rng() % 2 == 0 ? "  " : "") + pick(odd_lines) + "\n";
    }
    std::optional<Node> quick = read_plain_block(text);
    if (!quick) continue;
    ++taken;
    ReadResult<Node> general = parse_document(text);
    ASSERT_TRUE(general.ok()) << text;
    ASSERT_EQ(dump_node(*quick), dump_node(*general)) << text;
    ASSERT_FALSE(validate_subset(text).has_value()) << text;
  }
  // Most generated texts are in the shape; a reader that gave up on all of
  // them would agree vacuously.
  EXPECT_GT(taken, 1000u);
}

}  // namespace
}  // namespace tarnwick::core::yaml
