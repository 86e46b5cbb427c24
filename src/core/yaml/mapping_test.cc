/*
 * Checks that reading a text and writing it back loses nothing, and that an edit changes its own
 * block and no other. Parsing, flat edits and nested edits are tested with literal texts, and
 * sample files from a directory test the two broad rules. The table tests build a new Mapping for
 * each case, so no case sees another's edit. Nested sets are also read again, to show that the
 * written text is still accepted by Mapping::parse and by the document reader. Refused edits are
 * compared with the text before them, since a failure must change nothing.
 */
#include "core/yaml/mapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/yaml/reader.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::yaml {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasDiagnostic;
using ::tarnwick::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::Optional;

// A refused text fails the test but does not stop it: the caller goes on with an empty Mapping.
// The diagnostic is read only when there is one.
Mapping parsed(std::string_view text) {
  ReadResult<Mapping> m = Mapping::parse(text);
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.diagnostic().display());
  return m.ok() ? *m : Mapping{};
}

std::vector<std::string> keys_of(const Mapping& m) {
  std::vector<std::string> keys;
  // The placeholder holds "<", which no top-level key may contain, so it cannot be mistaken for a
  // key.
  for (const Block& b : m.blocks()) keys.push_back(b.key.value_or("<none>"));
  return keys;
}

std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(::tarnwick::testing::source_path("tests/testdata/yaml/roundtrip"))) {
    files.push_back(entry.path());
  }
  // A directory iterator gives no fixed order; sorting makes runs and their messages repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(MappingParseTest, CorpusRendersBackByteForByte) {
  std::vector<std::filesystem::path> files = corpus();
  // Without a minimum, an empty directory would let the loop below pass without checking a file.
  ASSERT_GE(files.size(), 5u);
  for (const auto& file : files) {
    std::string text = ::tarnwick::testing::read_file(file);
    ReadResult<Mapping> m = Mapping::parse(text);
    ASSERT_TRUE(m.ok()) << file << ": " << m.diagnostic().display();
    EXPECT_EQ(m->render(), text) << file;
    // The same text also reads as one YAML document.
    ReadResult<Node> doc = parse_document(text);
    EXPECT_TRUE(doc.ok()) << file << ": " << (doc.ok() ? "" : doc.diagnostic().display());
  }
}

// Makes three edits for each key of each file, every one on a fresh copy, and compares the other
// blocks with the original one by one.
TEST(MappingParseTest, EveryEditTouchesOnlyItsBlock) {
  for (const auto& file : corpus()) {
    Mapping original = parsed(::tarnwick::testing::read_file(file));
    for (const Block& target : original.blocks()) {
      if (!target.key) continue;
      const std::string& key = *target.key;
      Mapping edited = original;
      edited.set_scalar(key, "changed value");
      Mapping removed = original;
      removed.remove(key);
      Mapping nested = original;
      // A list value refuses a child key, and then nothing changes at all.
      Status set_child = nested.set_path({key, "child"}, {}, Leaf::Scalar{"x"});
      if (!set_child.ok()) {
        EXPECT_EQ(nested, original) << file << " " << key;
      }
      ASSERT_EQ(edited.blocks().size(), original.blocks().size());
      ASSERT_EQ(nested.blocks().size(), original.blocks().size());
      // `i` walks the original and `j` the copy with one block less. `j` stands still at the
      // target: with the target at 1 of 3, blocks 0 and 2 are compared with removed blocks 0 and
      // 1.
      for (size_t i = 0, j = 0; i < original.blocks().size(); ++i) {
        const Block& before = original.blocks()[i];
        if (before.key == target.key) {
          // The whole block is replaced, so comments and blank lines under the old value are gone
          // too.
          EXPECT_EQ(edited.blocks()[i].text, "" + key + ": changed value\n");
          continue;
        }
        EXPECT_EQ(edited.blocks()[i], before) << file << " " << key;
        EXPECT_EQ(nested.blocks()[i], before) << file << " " << key;
        EXPECT_EQ(removed.blocks()[j++], before) << file << " " << key;
      }
      EXPECT_EQ(nested.has_path({key, "child"}), set_child.ok()) << file << " " << key;
    }
  }
}

TEST(MappingParseTest, BlocksAndLines) {
  // A comment above a key belongs to the block before it: "# about id" is stored under format,
  // although it describes id. "key :x" shows that a space before the colon is not part of the key.
  Mapping m = parsed("# head\n\nformat: v1\n# about id\nid: 7\nlabels:\n  - a\n\nkey :x\n");
  EXPECT_THAT(keys_of(m), ElementsAre("<none>", "format", "id", "labels", "key"));
  EXPECT_EQ(m.blocks()[1].text, "format: v1\n# about id\n");
  EXPECT_EQ(m.blocks()[3].text, "labels:\n  - a\n\n");
  EXPECT_THAT(m.line_of("format"), Optional(3u));
  EXPECT_THAT(m.line_of("id"), Optional(5u));
  EXPECT_THAT(m.line_of("key"), Optional(9u));
  EXPECT_EQ(m.line_of("missing"), std::nullopt);
  EXPECT_TRUE(parsed("").blocks().empty());
  // A carriage return is part of the line, not its end.
  Mapping cr = parsed("a: x\r\nb: y\r\n");
  EXPECT_EQ(cr.render(), "a: x\r\nb: y\r\n");
  EXPECT_EQ(cr.blocks()[0].text, "a: x\r\n");
  // Indented lines before the first key form the block without key.
  Mapping lead = parsed("  stray: 1\n\nfirst: 1\n");
  EXPECT_THAT(keys_of(lead), ElementsAre("<none>", "first"));
  EXPECT_EQ(lead.blocks()[0].text, "  stray: 1\n\n");
}

TEST(MappingParseTest, Refusals) {
  struct Case {
    std::string text;
    std::string message;
    uint32_t line;
  };
  // The first four texts pass the subset check and fail as keys: an inner space, a list item at
  // column zero, no colon, a quote character. The trailing spaces of "just text" are missing from
  // the message. The duplicate key is refused by the subset check, so its message is another.
  const std::vector<Case> cases = {
      {"a: 1\nmy key: 2\n", "Frontmatter line is not a top-level key: \"my key: 2\"", 2},
      {"a:\n- x\n", "Frontmatter line is not a top-level key: \"- x\"", 2},
      {"a: 1\njust text  \n", "Frontmatter line is not a top-level key: \"just text\"", 2},
      {"\"q\": 1\n", "Frontmatter line is not a top-level key: \"\\\"q\\\": 1\"", 1},
      {"a: 1\na: 2\n", "Frontmatter uses YAML outside the constrained subset: a duplicate key: a", 2},
  };
  for (const Case& c : cases) {
    ReadResult<Mapping> m = Mapping::parse(c.text);
    EXPECT_THAT(m, HasDiagnostic(ErrorCode::kParseFailed, c.message, c.line)) << c.text;
  }
}

TEST(MappingEditTest, SetBlockReplacesInPlaceWithItsComments) {
  Mapping m = parsed("a: 1\nb: 2\n# about b\n\nc: 3\n");
  m.set_block("b", "b: 5\n");
  EXPECT_EQ(m.render(), "a: 1\nb: 5\nc: 3\n");
}

TEST(MappingEditTest, NewKeyGoesAfterTheLastPresentAnchor) {
  struct Case {
    std::vector<std::string> anchors;
    std::string expected;
  };
  const std::string text = "title: t\npriority: p1\nassignee: amy\nupdated_at: x\n";
  // The order of the anchor list decides, not the order in the text. With assignee, priority the
  // search starts at priority, so labels goes before assignee. Missing anchors are skipped, and
  // with none present the key goes last.
  const std::vector<Case> cases = {
      {{"assignee", "priority"}, "title: t\npriority: p1\nlabels: []\nassignee: amy\nupdated_at: x\n"},
      {{"priority", "missing"}, "title: t\npriority: p1\nlabels: []\nassignee: amy\nupdated_at: x\n"},
      {{"missing", "assignee"}, "title: t\npriority: p1\nassignee: amy\nlabels: []\nupdated_at: x\n"},
      // The deciding anchor is the last block: after it, not after an earlier anchor.
      {{"priority", "updated_at"}, "title: t\npriority: p1\nassignee: amy\nupdated_at: x\nlabels: []\n"},
      {{"nope"}, "title: t\npriority: p1\nassignee: amy\nupdated_at: x\nlabels: []\n"},
      {{}, "title: t\npriority: p1\nassignee: amy\nupdated_at: x\nlabels: []\n"},
  };
  for (const Case& c : cases) {
    Mapping m = parsed(text);
    m.set_block("labels", Leaf(Leaf::List{}).render(0, "labels"), c.anchors);
    EXPECT_EQ(m.render(), c.expected) << ::testing::PrintToString(c.anchors);
  }
}

TEST(MappingEditTest, AppendAfterALastLineWithoutLineFeed) {
  Mapping m = parsed("a: 1");
  // The old last line gets its line feed first; without it the result would read "a: 1b: two
  // words".
  m.set_scalar("b", "two words");
  EXPECT_EQ(m.render(), "a: 1\nb: two words\n");
  ReadResult<Mapping> again = Mapping::parse(m.render());
  EXPECT_TRUE(again.ok());
}

TEST(MappingEditTest, SetScalarAndListLeaves) {
  Mapping m = parsed("title: old\n");
  m.set_scalar("title", "yes");
  // "needs: review" is quoted because a colon and a space inside a plain text would read as a
  // mapping; "bug" needs no quotes and the raw 3 stays a number.
  ASSERT_THAT(m.set_path({"labels"}, {}, Leaf::List{{"bug", "needs: review"}}), IsOk());
  ASSERT_THAT(m.set_path({"estimate"}, {}, Leaf::Raw{"3"}), IsOk());
  EXPECT_EQ(m.render(), "title: \"yes\"\nlabels:\n  - bug\n  - \"needs: review\"\nestimate: 3\n");
}

TEST(MappingEditTest, NestedSetPaths) {
  struct Case {
    std::string text;
    std::vector<std::string> path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A missing parent is created.
      {"a: 1\n", {"labels", "bug", "name"}, "a: 1\nlabels:\n  bug:\n    name: v\n"},
      // An empty flow mapping becomes a plain header with the child below.
      {"labels: {}\nz: 1\n", {"labels", "bug"}, "labels:\n  bug: v\nz: 1\n"},
      // Existing child indentation is kept; the new child follows the last one.
      {"labels:\n    a: 1\n    b: 2\n", {"labels", "c"}, "labels:\n    a: 1\n    b: 2\n    c: v\n"},
      // Trailing blank and comment lines stay at the end of the nested block.
      {"labels:\n  a: 1\n\n# end of labels\nz: 1\n",
       {"labels", "b"},
       "labels:\n  a: 1\n  b: v\n\n# end of labels\nz: 1\n"},
      // An existing child is replaced, its deeper lines with it.
      {"p:\n  due:\n    enabled: false\n    attention_days: 7\n  x: 1\n",
       {"p", "due", "enabled"},
       "p:\n  due:\n    enabled: v\n    attention_days: 7\n  x: 1\n"},
      // A flow mapping is rewritten in block style first.
      {"people: {amy: {name: Amy}, bob: {name: Bob}}\n",
       {"people", "bob", "name"},
       "people:\n  amy:\n    name: Amy\n  bob:\n    name: v\n"},
      // A comment after the key stays on the header.
      {"labels: # none yet\nz: 1\n", {"labels", "bug"}, "labels: # none yet\n  bug: v\nz: 1\n"},
  };
  for (const Case& c : cases) {
    Mapping m = parsed(c.text);
    ASSERT_THAT(m.set_path(c.path, {}, Leaf::Scalar{"v"}), IsOk()) << c.text;
    EXPECT_EQ(m.render(), c.expected) << c.text;
    // Text equality alone would not show that the result is usable, so the path is looked up and
    // the output goes through both readers.
    EXPECT_TRUE(m.has_path(c.path)) << c.text;
    EXPECT_TRUE(Mapping::parse(m.render()).ok()) << m.render();
    EXPECT_TRUE(parse_document(m.render()).ok()) << m.render();
  }
}

TEST(MappingEditTest, SetPathNumber) {
  Mapping m = parsed("properties:\n  estimate:\n    enabled: true\n");
  // The estimate block exists and gets a second child at its indentation, 4. The due block is
  // created at 2 with its child at 4. 7.5 keeps its fraction and 3 is written without one.
  ASSERT_THAT(m.set_path_number({"properties", "estimate", "hours_per_day"}, {}, 7.5), IsOk());
  ASSERT_THAT(m.set_path_number({"properties", "due", "attention_days"}, {}, 3), IsOk());
  EXPECT_EQ(m.render(),
            "properties:\n  estimate:\n    enabled: true\n    hours_per_day: 7.5\n  due:\n    attention_days: 3\n");
}

TEST(MappingEditTest, RemovePaths) {
  struct Case {
    std::string text;
    std::vector<std::string> path;
    std::string expected;
  };
  // The cases cover three outcomes: lines removed, a parent left empty and written as "{}", and a
  // path that names nothing, where the text must not change.
  const std::vector<Case> cases = {
      {"a: 1\nb: 2\n", {"a"}, "b: 2\n"},
      {"labels:\n  a: 1\n  b: 2\nz: 1\n", {"labels", "a"}, "labels:\n  b: 2\nz: 1\n"},
      // The last child gone: an empty flow mapping, prefix lines kept after it.
      {"labels:\n  # slugs\n  a: 1\nz: 1\n", {"labels", "a"}, "labels: {}\n  # slugs\nz: 1\n"},
      // Blank and comment lines that close the nested block stay at its end;
      // the removed child's own deeper lines go with it.
      {"labels:\n  a: 1\n\nz: 1\n", {"labels", "a"}, "labels: {}\n\nz: 1\n"},
      {"labels:\n  a:\n    name: A\n    # red for now\n    color: red\n\n# end of labels\nz: 1\n",
       {"labels", "a"},
       "labels: {}\n\n# end of labels\nz: 1\n"},
      {"labels:\n  a: 1\n  b: 2\n\n# end of labels\nz: 1\n",
       {"labels", "b"},
       "labels:\n  a: 1\n\n# end of labels\nz: 1\n"},
      {"p:\n  due:\n    enabled: true\n\n  x: 1\n", {"p", "due", "enabled"}, "p:\n  due: {}\n\n  x: 1\n"},
      // A comment below a child that is not the last is that child's own line.
      {"labels:\n  a: 1\n  # about a\n  b: 2\n", {"labels", "a"}, "labels:\n  b: 2\n"},
      // Missing last key: every byte stays, flow style included.
      {"people: {amy: {name: Amy}}\n", {"people", "bob"}, "people: {amy: {name: Amy}}\n"},
      {"people: {amy: {name: Amy}}\n", {"people", "amy", "color"}, "people: {amy: {name: Amy}}\n"},
      {"a: 1\n", {"missing", "x"}, "a: 1\n"},
      {"a: 1\n", {}, "a: 1\n"},
      // Found inside a flow parent: the parent is written in block style.
      {"people: {amy: {name: Amy}, bob: {name: Bob}}\n", {"people", "amy"}, "people:\n  bob:\n    name: Bob\n"},
      {"p:\n  due:\n    enabled: true\n    attention_days: 7\n",
       {"p", "due", "enabled"},
       "p:\n  due:\n    attention_days: 7\n"},
  };
  for (const Case& c : cases) {
    Mapping m = parsed(c.text);
    ASSERT_THAT(m.remove_path(c.path), IsOk()) << c.text;
    EXPECT_EQ(m.render(), c.expected) << c.text;
    if (!c.path.empty()) {
      EXPECT_FALSE(m.has_path(c.path)) << c.text;
    }
  }
}

TEST(MappingEditTest, HasPath) {
  Mapping m = parsed("a: 1\npeople: {amy: {name: Amy}}\nlabels:\n  bug:\n    name: Bug\n  list:\n    - x\n");
  EXPECT_FALSE(m.has_path({}));
  EXPECT_TRUE(m.has_path({"a"}));
  EXPECT_FALSE(m.has_path({"b"}));
  EXPECT_TRUE(m.has_path({"people", "amy"}));
  // Expanding people also opens the mapping inside it, so name is found one level down.
  EXPECT_TRUE(m.has_path({"people", "amy", "name"}));
  EXPECT_FALSE(m.has_path({"people", "amy", "color"}));
  EXPECT_TRUE(m.has_path({"labels", "bug", "name"}));
  // List items are not keys, and a plain value has no children, so this path and the next end in
  // false.
  EXPECT_FALSE(m.has_path({"labels", "list", "x"}));
  EXPECT_FALSE(m.has_path({"a", "x"}));
}

TEST(MappingEditTest, UnreadableFlowValuesAreRefusedAndNothingChanges) {
  // These texts are accepted by Mapping::parse, which keeps lines without rewriting them, but
  // their flow values cannot be expanded: a number as key, a duplicate key, a list in a list, a
  // value over two lines, a tag.
  const std::vector<std::string> texts = {
      "x: {1: a}\n", "x: {a: 1, a: 2}\n", "x: [[a]]\n", "x: [a,\n  b]\n", "x: {a: !tag b}\n",
  };
  for (const std::string& text : texts) {
    Mapping m = parsed(text);
    Status set = m.set_path({"x", "k"}, {}, Leaf::Scalar{"v"});
    EXPECT_THAT(set, HasCode(ErrorCode::kParseFailed)) << text;
    if (!set.ok()) {
      EXPECT_TRUE(set.error().recoverable());
      EXPECT_THAT(set.error().message(), ::testing::HasSubstr("`x`"));
    }
    // Removal has to expand the value before it can look for the key, so it fails as well, even
    // when no key "a" is there.
    EXPECT_THAT(m.remove_path({"x", "a"}), HasCode(ErrorCode::kParseFailed)) << text;
    EXPECT_EQ(m.render(), text);
    // The query reports false instead of an error, even for the text that has "a" twice.
    EXPECT_FALSE(m.has_path({"x", "a"}));
  }
  // A key under a block list is refused rather than written beside the items.
  for (std::string text : {"x:\n  - a\n", "x: [a]\n", "p:\n  x:\n    -\n"}) {
    // The second text becomes a block list only in a working copy, so its refusal leaves the
    // brackets in place. The third one has a bare dash, one level down, which also counts as an
    // item.
    Mapping m = parsed(text);
    std::vector<std::string> path =
        text.starts_with("p") ? std::vector<std::string>{"p", "x", "k"} : std::vector<std::string>{"x", "k"};
    EXPECT_THAT(m.set_path(path, {}, Leaf::Scalar{"v"}), HasCode(ErrorCode::kParseFailed)) << text;
    EXPECT_EQ(m.render(), text);
  }
  // Deeper than the 16-bit writer can indent: refused, not written shallower.
  Mapping deep = parsed("p:\n" + std::string(70000, ' ') + "a: 1\n");
  const std::string deep_text = deep.render();
  // The new key would take the depth of its sibling, 70000, which is above the limit of 65533.
  EXPECT_THAT(deep.set_path({"p", "b"}, {}, Leaf::Scalar{"v"}), HasCode(ErrorCode::kParseFailed));
  EXPECT_EQ(deep.render(), deep_text);
  // One level down too.
  Mapping m = parsed("p:\n  x: {1: a}\n");
  // The error comes from the inner level, after p itself was read, and still nothing is stored.
  EXPECT_THAT(m.set_path({"p", "x", "k"}, {}, Leaf::Scalar{"v"}), HasCode(ErrorCode::kParseFailed));
  EXPECT_EQ(m.render(), "p:\n  x: {1: a}\n");
}

}  // namespace
}  // namespace tarnwick::core::yaml
