/*
 * Runs the reader on short YAML texts and checks the result at three stages: the parsed tree, the
 * type given to a scalar, and the fields filled from a mapping. Larger sets of cases sit in tables
 * that pair a text with the outcome it must give, often a message and a 1-based line. A failed
 * ASSERT in such a loop ends the test and its remaining cases, while a failed EXPECT lets them
 * run. Struct tests pass through read_fields, which parses, declares the fields and calls
 * finish(). The reader's own messages are compared word for word, so rewording one there means
 * changing it here.
 */
#include "core/yaml/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::core::yaml {
namespace {

using ::testing::Optional;

// A refused text records a failure with its diagnostic and then yields a default Node, an empty
// plain scalar that counts as null. EXPECT is used because ASSERT returns without a value and so
// cannot stand in a function that returns one. The tree is copied out, so it outlives the local
// result.
Node read_node(std::string_view text) {
  ReadResult<Node> doc = parse_document(text);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.diagnostic().display());
  return doc.ok() ? *doc : Node{};
}

TEST(ParseDocumentTest, KeepsOrderStyleRawTextAndLines) {
  Node doc = read_node("b: 1\na: \"x\\ty\"\nc:\nd: [1, {e: f}]\nl: |\n  one\n  two\n");
  ASSERT_TRUE(doc.is_mapping());
  ASSERT_EQ(doc.entries.size(), 5u);
  std::vector<std::string> keys;
  // `b` stands before `a` in the text, so a tree that sorted its keys would fail the comparison.
  for (const MapEntry& e : doc.entries) keys.push_back(e.key.value);
  EXPECT_THAT(keys, ::testing::ElementsAre("b", "a", "c", "d", "l"));

  const Node& a = doc.entries[1].value;
  EXPECT_EQ(a.value, "x\ty");
  EXPECT_EQ(a.raw, "\"x\\ty\"");
  EXPECT_EQ(a.style, ScalarStyle::kDoubleQuoted);
  EXPECT_EQ(a.line, 2u);

  const Node& c = doc.entries[2].value;
  EXPECT_TRUE(c.is_null());
  EXPECT_EQ(c.raw, "");
  EXPECT_EQ(c.line, 3u);

  const Node& d = doc.entries[3].value;
  EXPECT_TRUE(d.is_sequence());
  EXPECT_TRUE(d.flow);
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_TRUE(d.items[1].is_mapping());
  // Looking up `e` by name shows that a flow mapping nested in a flow sequence is built as a full
  // mapping, not kept as text.
  EXPECT_THAT(d.items[1].find("e"), ::testing::NotNull());

  const Node& l = doc.entries[4].value;
  EXPECT_EQ(l.style, ScalarStyle::kLiteral);
  // The two spaces of indentation are stripped and the final line feed stays, as a literal block
  // does without a chomping sign, while the raw text still starts at the `|` itself.
  EXPECT_EQ(l.value, "one\ntwo\n");
  EXPECT_EQ(l.line, 5u);
  EXPECT_EQ(l.raw.substr(0, 1), "|");
}

TEST(ParseDocumentTest, EmptyTextIsNull) {
  // Three ways of holding no content: no bytes at all, a comment alone, and blank lines alone.
  for (std::string_view text : {"", "# only a comment\n", "\n\n"}) {
    Node doc = read_node(text);
    EXPECT_TRUE(doc.is_null()) << text;
  }
}

TEST(ParseDocumentTest, QuotedEmptyIsNotNull) {
  // `nULL` is the counterexample to `Null`: only the listed casings are null, so any other mix
  // stays a string.
  Node doc = read_node("a: \"\"\nb: ''\nc: ~\nd: Null\ne: nULL\n");
  EXPECT_FALSE(doc.find("a")->is_null());
  EXPECT_FALSE(doc.find("b")->is_null());
  EXPECT_TRUE(doc.find("c")->is_null());
  EXPECT_TRUE(doc.find("d")->is_null());
  EXPECT_FALSE(doc.find("e")->is_null());
}

TEST(ParseDocumentTest, KeepsUnicodeLineSeparatorsInPlainScalars) {
  // YAML 1.1 counted U+2028 and U+0085 as line breaks and YAML 1.2 does not. Treating them as
  // breaks would end or fold these scalars, so both must come back inside the value unchanged.
  Node doc = read_node("a: x\u2028y\nb: p\u0085q\n");
  EXPECT_EQ(doc.find("a")->value, "x\u2028y");
  EXPECT_EQ(doc.find("b")->value, "p\u0085q");
}

// An escaped quote in a single-quoted scalar is one quote, however many
// stand in a row, and the lines of such a scalar fold as a flow scalar's do.
// The YAML library read runs of them wrong and leaked the buffer it read
// them into (the sanitized build's leak check fails this test then).
TEST(ParseDocumentTest, ReadsEscapedQuotesOfASingleQuotedScalarHoweverManyInARow) {
  struct Case {
    std::string text;
    std::string value;
  };
  // Inside the outer quotes each pair stands for one quote. In `'a''''b''''c'` the four quotes
  // after `a` are two pairs and give `a''b`; a scalar of eight quotes alone has two as delimiters
  // and three pairs between them, giving `'''`.
  const Case cases[] = {
      {"t: 'a''''b''''c'\n", "a''b''c"},
      {"t: 'x''''y'\n", "x''y"},
      {"t: 'it''s'\n", "it's"},
      {"t: ''''''''\n", "'''"},
      {"t: 'a''''''''''b'\n", "a'''''b"},
      // Folded lines: the white space around each break goes, one break is a
      // space, each empty line after it a line feed.
      {"t: 'it''s  \n   here\n\n  \t\n  and '' there'\n", "it's here\n\nand ' there"},
      {"t: 'x''''\n  '\n", "x'' "},
      {"- 'one''\n\n  two'\n", "one'\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Node doc = read_node(c.text);
    // The last case puts its scalar in a top-level sequence, so it is taken by position; the
    // others hang under the key `t`.
    const Node* value = doc.is_sequence() ? &doc.items.at(0) : doc.find("t");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->value, c.value);
    EXPECT_EQ(value->style, ScalarStyle::kSingleQuoted);
    // The expected source bytes are cut from the case text, from its first quote to its last. This
    // works while a case has no quote outside the scalar under test, which a new case must
    // respect.
    const std::string_view raw = std::string_view(c.text).substr(c.text.find('\''));
    EXPECT_EQ(value->raw, raw.substr(0, raw.rfind('\'') + 1));
  }
}

TEST(ParseDocumentTest, Refusals) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string message;  // empty: the parser's own wording
    // 0 leaves the line unchecked, as for the quote that is never closed.
    uint32_t line;
  };
  // Texts with a NUL carry the `s` suffix, which keeps the full literal length. Built from a plain
  // character pointer, the string would stop at the NUL and the case would test only the part
  // before it.
  const std::vector<Case> cases = {
      {"a: 1\n---\nb: 2\n", "more than one YAML document", 2},
      {"a: &x 1\nb: *x\n", "a YAML alias is not supported", 2},
      {"a: [1, *x]\n", "a YAML alias is not supported", 1},
      {"a: 1\nb: [1,\n", "", 2},
      {"a: b: c\n", "", 1},
      {"a: \"open\n", "", 0},
      {"a: 1\n%b\xa7\n", "the text is not valid UTF-8", 2},  // the parser would never return
      {"a: caf\xe9\n", "the text is not valid UTF-8", 1},
      // A NUL would end the text for the parser, which would read only `a`.
      {"a: 1\n\0b: 2\n"s, "the text holds a NUL byte", 2},
      {"a: \"x\0y\"\n"s, "the text holds a NUL byte", 1},
      {"a: 1\n# note \0\nb: 2\n"s, "the text holds a NUL byte", 2},
      {"\0"s, "the text holds a NUL byte", 1},
  };
  for (const Case& c : cases) {
    ReadResult<Node> doc = parse_document(c.text);
    ASSERT_FALSE(doc.ok()) << c.text;
    EXPECT_EQ(doc.diagnostic().code, ErrorCode::kParseFailed);
    if (!c.message.empty()) {
      EXPECT_EQ(doc.diagnostic().message, c.message) << c.text;
    }
    // Where the wording is the parser's own it is not pinned, but there must still be some
    // message.
    EXPECT_FALSE(doc.diagnostic().message.empty());
    // No position inside the message: the line is in its own field.
    EXPECT_THAT(doc.diagnostic().message, ::testing::Not(::testing::ContainsRegex("line [0-9]|column|[0-9]+:[0-9]+")));
    if (c.line != 0) {
      EXPECT_THAT(doc.diagnostic().line, Optional(c.line)) << c.text;
    }
  }
}

// A bracket, brace or quote left open swallows the lines after it, and the
// parser stumbles only where they can no longer belong to it: the fault names
// the line to mend, the one that opened it.
TEST(ParseDocumentTest, AFaultAfterAnUnclosedBracketOrQuoteNamesTheLineThatOpenedIt) {
  // `what` names the case in failure output, since several texts look much alike.
  struct Case {
    const char* what;
    std::string text;
    uint32_t line;
  };
  const std::string front = "format: tarnwick.ticket/v1\nid: x\nkey: TW-1\ntitle: A\nstatus: todo\n";
  const std::vector<Case> cases = {
      {"flow sequence before more keys", front + "priority: [p2, unclosed\ncreated_at: 2026\nupdated_at: 2026\n", 6},
      {"flow sequence before a key with a flow value",
       front + "priority: [p2, unclosed\nlabels: []\nupdated_at: 2026\n", 6},
      {"flow sequence at the end of the text", "a: 1\nb: [x, y\n", 2},
      {"flow sequence over indented lines", "a: 1\nb: [x,\n  y,\n  z\nc: 2\n", 2},
      {"flow sequence inside a nested mapping", "a:\n  b: [x, y\n  c: 2\nd: 1\n", 2},
      {"flow sequence left open inside a closed one", "a: 1\nb: [x, [y, z]\nc: 2\n", 2},
      {"flow mapping before more keys", "a: 1\nb: {x: 1, y\nc: 2\nd: 3\n", 2},
      {"flow mapping over an indented line", "a: 1\nb: {x: 1,\n  y: 2\nc: 2\nd: 3\n", 2},
      {"flow mapping at the end of the text", "a: 1\nb: {x: 1,\n", 2},
      {"flow mapping inside a flow sequence", "a: 1\nb: [x, {y: 1, z\nc: 2\n", 2},
      {"single quote before more keys", "a: 1\nb: 'open\nc: 2\nd: 'x'\n", 2},
      {"single quote at the end of the text", "a:\n  b: 'x\n    y\n    z\n", 2},
      {"single quote inside a flow sequence", "a: 1\nb: ['x, y]\nc: 2\nd: 3\n", 2},
      {"double quote before more keys", "a: 1\nb: \"open\nc: 2\nd: 3\n", 2},
      {"double quote at the end of the text", "a: \"x\n  y\n  z\n", 1},
      {"double quote inside a flow sequence", "b: [x,\n  \"y\nc: 2\n", 2},
      // A fault on a line that still belongs to the open collection is where it is.
      {"a fault inside a flow sequence's own lines", "b: [x,\n  y: z: w]\n", 2},
      {"a fault inside a flow at the top", "[a,\nb: c: d]\n", 2},
  };
  for (const Case& c : cases) {
    ReadResult<Node> doc = parse_document(c.text);
    ASSERT_FALSE(doc.ok()) << c.what;
    EXPECT_THAT(doc.diagnostic().line, Optional(c.line)) << c.what << ": " << doc.diagnostic().message;
  }
}

// Nesting deeper than 64 levels is refused at the line of the collection
// too deep, before the tree grows deep enough for its destruction to run off
// the stack (a million closed brackets did), and before the parser would
// report a bracket left open. 64 levels still read.
TEST(ParseDocumentTest, DeepNestingIsRefusedNotCrashed) {
  const auto block = [](size_t levels) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += std::string(i, ' ') + "k:\n";
    return text + std::string(levels, ' ') + "v\n";
  };
  struct Case {
    std::string what;
    std::string text;
    uint32_t line;
  };
  const Case cases[] = {
      {"a million brackets, closed", std::string(1'000'000, '[') + std::string(1'000'000, ']'), 1},
      {"brackets left open", std::string(100'000, '['), 1},
      {"flow mappings", "a:\n" + std::string(65, '{') + std::string(65, '}') + "\n", 2},
      {"block mappings", block(65), 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadResult<Node> doc = parse_document(c.text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.diagnostic(), Diagnostic::parse_failed("collections nest deeper than 64 levels", c.line));
  }
  // The other side of the limit, in flow and in block style: exactly 64 levels must be accepted,
  // so an off-by-one in the count fails here or above.
  EXPECT_TRUE(parse_document(std::string(64, '[') + std::string(64, ']')).ok());
  EXPECT_TRUE(parse_document(block(64)).ok());
}

TEST(ResolveTest, CoreSchemaSubset) {
  struct Case {
    std::string text;
    ScalarType type;
    // Shows the normalised number as well as the type: `007` becomes `7` and `1e3` becomes
    // `1000.0`.
    std::string as_text;  // resolved_text, "<none>" for nothing
  };
  // The last entry has 20 digits and exceeds the signed 64-bit maximum of 9223372036854775807, so
  // it falls over to a float and is written `1e+20`.
  const std::vector<Case> cases = {
      {"", ScalarType::kNull, "<none>"},
      {"~", ScalarType::kNull, "<none>"},
      {"NULL", ScalarType::kNull, "<none>"},
      {"true", ScalarType::kBool, "true"},
      {"True", ScalarType::kBool, "true"},
      {"FALSE", ScalarType::kBool, "false"},
      {"tRUE", ScalarType::kString, "tRUE"},
      {"yes", ScalarType::kString, "yes"},
      {"on", ScalarType::kString, "on"},
      {"5", ScalarType::kInt, "5"},
      {"+5", ScalarType::kInt, "5"},
      {"-12", ScalarType::kInt, "-12"},
      {"007", ScalarType::kInt, "7"},
      {"0x1F", ScalarType::kString, "0x1F"},
      {"0o17", ScalarType::kString, "0o17"},
      {"5.0", ScalarType::kFloat, "5.0"},
      {"1.5", ScalarType::kFloat, "1.5"},
      {"1e3", ScalarType::kFloat, "1000.0"},
      {".5", ScalarType::kFloat, "0.5"},
      {"1.", ScalarType::kFloat, "1.0"},
      {"-.inf", ScalarType::kFloat, "-.inf"},
      {".Inf", ScalarType::kFloat, ".inf"},
      {".NaN", ScalarType::kFloat, ".nan"},
      {"inf", ScalarType::kString, "inf"},
      {"1:30", ScalarType::kString, "1:30"},
      {"1e", ScalarType::kString, "1e"},
      {".", ScalarType::kString, "."},
      {"2026-07-29", ScalarType::kString, "2026-07-29"},
      {"99999999999999999999", ScalarType::kFloat, "1e+20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_plain(c.text).type, c.type) << c.text;
    // A default Node is already a plain untagged scalar, so setting `value` is enough. `raw` stays
    // empty, which means the text has to come from `value`.
    Node node;
    node.value = c.text;
    std::optional<std::string> text = resolved_text(node);
    EXPECT_EQ(text.value_or("<none>"), c.as_text) << c.text;
  }
}

TEST(ResolveTest, QuotedAndCollectionsAndTags) {
  // `t` holds a plain 5 that would read as text without its tag; the tag alone makes the result
  // nothing.
  Node doc = read_node("q: \"5\"\ns: [a]\nm: {a: 1}\nt: !x 5\n");
  EXPECT_EQ(resolved_text(*doc.find("q")), "5");
  EXPECT_EQ(resolved_text(*doc.find("s")), std::nullopt);
  EXPECT_EQ(resolved_text(*doc.find("m")), std::nullopt);
  EXPECT_EQ(resolved_text(*doc.find("t")), std::nullopt);
}

struct Label {
  std::string name;
  std::string color = "slate";
};

// The reader's templates call read_value unqualified and find this overload by argument-dependent
// lookup when they are instantiated for Label. It therefore has to stay in the same namespace as
// Label.
std::optional<Diagnostic> read_value(const Node& node, Label& out) {
  StructReader r(node, "Label");
  r.required("name", out.name).optional("color", out.color);
  return r.finish();
}

// The members vary in type so that different read_value overloads are used, and the defaults of 7
// and 8 are nonzero so that a kept default can be told from a number reset to zero.
struct Fields {
  std::string format;
  std::string id;
  std::optional<std::string> rank;
  std::vector<std::string> labels;
  const Node* type = nullptr;
  uint32_t days = 7;
  double hours = 8;
  bool enabled = false;
  std::map<std::string, Label> people;
};

// `f.type` points into the document: a caller that reads it keeps the
// document alive through `kept`.
std::optional<Diagnostic> read_fields(std::string_view text, Fields& f,
                                      std::unique_ptr<ReadResult<Node>>* kept = nullptr) {
  // The result lives on the heap so that handing it over moves only the pointer. The tree keeps
  // its address, and a node pointer stored in the fields stays valid.
  auto doc = std::make_unique<ReadResult<Node>>(parse_document(text));
  // On a parse failure neither the fields nor `kept` is touched.
  if (!doc->ok()) return doc->diagnostic();
  StructReader r(**doc, "Fields");
  // The order of this chain matters: when several required fields are absent, the one declared
  // first is reported, so `format` comes before `id`.
  r.required("format", f.format)
      .required("id", f.id)
      .optional("rank", f.rank)
      .optional("labels", f.labels)
      .optional("type", f.type)
      .optional("attention_days", f.days, {"attentionDays"})
      .optional("hours", f.hours)
      .optional("enabled", f.enabled)
      .optional("people", f.people);
  // The outputs are filled here, not during the declarations above, so the document must still be
  // alive at this call.
  std::optional<Diagnostic> result = r.finish();
  if (kept != nullptr) *kept = std::move(doc);
  return result;
}

TEST(StructReaderTest, ReadsFieldsIgnoringUnknownKeys) {
  Fields f;
  std::unique_ptr<ReadResult<Node>> kept;
  // One text covers several rules: `owner` is undeclared and skipped, plain 42 and 5 become
  // strings, `attentionDays` reaches its field through the alias, and `people` mixes a flow and a
  // block record.
  auto d = read_fields(
      "format: v1\nid: 42\nowner: me\nrank: ~\nlabels:\n  - bug\n  - 5\ntype: [a]\nattentionDays: 3\n"
      "hours: 7.5\nenabled: true\npeople:\n  zed: {name: Zed}\n  amy:\n    name: Amy\n    color: red\n",
      f, &kept);
  ASSERT_FALSE(d.has_value()) << d->display();
  EXPECT_EQ(f.format, "v1");
  EXPECT_EQ(f.id, "42");
  EXPECT_EQ(f.rank, std::nullopt);
  EXPECT_THAT(f.labels, ::testing::ElementsAre("bug", "5"));
  ASSERT_NE(f.type, nullptr);
  EXPECT_TRUE(f.type->is_sequence());
  EXPECT_EQ(f.days, 3u);
  EXPECT_EQ(f.hours, 7.5);
  EXPECT_TRUE(f.enabled);
  // The size is checked first because operator[] inserts a default Label for a missing name, and
  // its color is already `slate`, so the check on `zed` could pass without an entry.
  ASSERT_EQ(f.people.size(), 2u);
  EXPECT_EQ(f.people["amy"].color, "red");
  EXPECT_EQ(f.people["zed"].color, "slate");
}

TEST(StructReaderTest, AbsentAndNullOptionalsKeepDefaults) {
  Fields f;
  // The nulls take two paths. For `rank` and `attention_days` the optional reader returns before
  // touching the output, so 7 survives; for `labels` the null goes on to the list reader, which
  // clears the list.
  auto d = read_fields("format: v1\nid: x\nlabels:\nrank:\nattention_days: ~\n", f);
  ASSERT_FALSE(d.has_value()) << d->display();
  EXPECT_TRUE(f.labels.empty());
  EXPECT_EQ(f.rank, std::nullopt);
  EXPECT_EQ(f.days, 7u);
  EXPECT_EQ(f.type, nullptr);

  Fields g;
  // A quoted empty string is a value, so the optional is filled with an empty string instead of
  // staying unset.
  d = read_fields("format: v1\nid: x\nrank: \"\"\n", g);
  ASSERT_FALSE(d.has_value());
  EXPECT_THAT(g.rank, Optional(std::string()));
}

TEST(StructReaderTest, Refusals) {
  struct Case {
    std::string text;
    std::string message;
    std::optional<uint32_t> line;
  };
  const std::vector<Case> cases = {
      {"id: x\n", "missing field `format`", 1},
      {"x: 1\n", "missing field `format`", 1},
      {"format: v1\nid: a\nid: b\n", "duplicate field `id`", 3},
      {"format: v1\nid: a\nattention_days: 1\nattentionDays: 2\n", "duplicate field `attention_days`", 4},
      {"- a\n- b\n", "invalid type: sequence, expected struct Fields", 1},
      {"just text\n", "invalid type: string \"just text\", expected struct Fields", 1},
      {"", "invalid type: unit value, expected struct Fields", 1},
      {"format: [v1]\nid: a\n", "invalid type: sequence, expected a string", 1},
      {"format: v1\nid: a\nlabels: bug\n", "invalid type: string \"bug\", expected a sequence", 3},
      {"format: v1\nid: a\nlabels:\n  - [x]\n", "invalid type: sequence, expected a string", 4},
      {"format: v1\nid: a\nattention_days: -1\n", "invalid value: integer `-1`, expected u32", 3},
      {"format: v1\nid: a\nattention_days: 1.5\n", "invalid type: floating point `1.5`, expected u32", 3},
      {"format: v1\nid: a\nattention_days: 4294967296\n", "invalid value: integer `4294967296`, expected u32", 3},
      {"format: v1\nid: a\nhours: lots\n", "invalid type: string \"lots\", expected f64", 3},
      {"format: v1\nid: a\nenabled: yes\n", "invalid type: string \"yes\", expected a boolean", 3},
      {"format: v1\nid: a\npeople:\n  amy: {color: red}\n", "missing field `name`", 4},
      {"format: v1\nid: a\npeople: [amy]\n", "invalid type: sequence, expected a map", 3},
      {"format: v1\nid: a\npeople:\n  amy: Amy\n", "invalid type: string \"Amy\", expected struct Label", 4},
  };
  for (const Case& c : cases) {
    // Fresh fields for each case, so nothing read by an earlier one carries over.
    Fields f;
    auto d = read_fields(c.text, f);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->code, ErrorCode::kParseFailed);
    EXPECT_EQ(d->message, c.message) << c.text;
    // Compares the optional as a whole, so a diagnostic without a line fails as well.
    EXPECT_EQ(d->line, c.line) << c.text;
  }
}

TEST(StructReaderTest, FirstFaultInDocumentOrderThenMissingInDeclarationOrder) {
  Fields f;
  // The bad value comes before the repeated key.
  auto d = read_fields("hours: x\nid: a\nid: b\n", f);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->message, "invalid type: string \"x\", expected f64");
  // Both required keys missing: the first declared is named.
  d = read_fields("rank: 1\n", f);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->message, "missing field `format`");
}

}  // namespace
}  // namespace tarnwick::core::yaml
