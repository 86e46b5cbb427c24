/*
 * Checks the scalar writer in two ways: against fixed expected output, and by parsing that output
 * again with the YAML reader. expect_reads_back does the second part and is shared by the
 * encode_scalar tests, so a table row proves both the exact form and that the form keeps its
 * meaning. The number tests also go through resolve_plain, which ties the writer to the reader's
 * own rules.
 */
#include "core/yaml/scalar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/yaml/reader.h"

namespace tarnwick::core::yaml {
namespace {

// What a reader makes of "k: {encoded}": the text must come back unchanged
// and as a string, never as a number, boolean or null.
void expect_reads_back(const std::string& text) {
  std::string encoded = encode_scalar(text);
  ReadResult<Node> doc = parse_document("k: " + encoded + "\n");
  // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next text.
  ASSERT_TRUE(doc.ok()) << encoded << ": " << doc.diagnostic().display();
  const Node* value = doc->find("k");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->value, text) << encoded;
  // Comparing the text alone would miss a lost quote: a plain 42 keeps the value 42 but resolves
  // to an integer.
  EXPECT_EQ(resolve(*value).type, ScalarType::kString) << encoded;
  // And as a list item, which is where labels go.
  doc = parse_document("k:\n  - " + encoded + "\n");
  // doc now holds the second document, so the pointer taken from the first one must not be used
  // below.
  ASSERT_TRUE(doc.ok()) << encoded;
  ASSERT_EQ(doc->find("k")->items.size(), 1u);
  EXPECT_EQ(doc->find("k")->items[0].value, text) << encoded;
}

TEST(EncodeScalarTest, QuotesWhatPlainWouldReadDifferently) {
  struct Case {
    std::string text;
    // The whole output with its outer quotes. The C++ literal adds its own escaping: for the text
    // "q the writer gives five characters, a quote, a backslash, a quote, q and a quote.
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"\u00a0nbsp", "\"\u00a0nbsp\""},
      {"end\u2028", "\"end\u2028\""},
      {"a: b", "\"a: b\""},
      {"ends:", "\"ends:\""},
      {"a #b", "\"a #b\""},
      {"-dash", "\"-dash\""},
      {"- item", "\"- item\""},
      {"!x", "\"!x\""},
      {"\"q", "\"\\\"q\""},
      {"#x", "\"#x\""},
      {"%x", "\"%x\""},
      {"&x", "\"&x\""},
      {"'x", "\"'x\""},
      {"*x", "\"*x\""},
      {",x", "\",x\""},
      {":x", "\":x\""},
      {">x", "\">x\""},
      {"?x", "\"?x\""},
      {"@x", "\"@x\""},
      {"[x", "\"[x\""},
      {"]x", "\"]x\""},
      {"`x", "\"`x\""},
      {"{x", "\"{x\""},
      {"}x", "\"}x\""},
      {"|x", "\"|x\""},
      {"~x", "\"~x\""},
      {"two\nlines", "\"two\\nlines\""},
      {"tab\there", "\"tab\\there\""},
      {"cr\r", "\"cr\\r\""},
      {"bs\b ff\f", "\"bs\\b ff\\f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"esc\x1b", "\"esc\\u001b\""},
      {"back\\slash\"", "back\\slash\""},  // plain: nothing in it needs quotes
      {"say \"hi\": \\", "\"say \\\"hi\\\": \\\\\""},
      {"del\x7f", "\"del\x7f\""},
      {"nel\u0085x", "\"nel\u0085x\""},
      {"true", "\"true\""},
      {"False", "\"False\""},
      {"NULL", "\"NULL\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"yes", "\"yes\""},
      {"No", "\"No\""},
      {"ON", "\"ON\""},
      {"off", "\"off\""},
      {"1:30", "\"1:30\""},
      {"10:00", "\"10:00\""},
      {"42", "\"42\""},
      {"-7", "\"-7\""},
      {"+3", "\"+3\""},
      {"3.5", "\"3.5\""},
      {".5", "\".5\""},
      {"1e10", "\"1e10\""},
      {"2.5E-3", "\"2.5E-3\""},
      {"99999999999999999999", "\"99999999999999999999\""},
      {"nan", "\"nan\""},
      {"-Infinity", "\"-Infinity\""},
      {"INF", "\"INF\""},
      {".inf", "\".inf\""},
      {"-.Inf", "\"-.Inf\""},
      {".NaN", "\".NaN\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_scalar(c.text), c.encoded) << c.text;
    expect_reads_back(c.text);
  }
}

TEST(EncodeScalarTest, WritesOrdinaryTextPlain) {
  // Near misses of the quoting rules: a:b and a#b lack the blank, 1:5 has one digit after the
  // colon, yes! and trueish only begin with a reserved word, and U+2028 forces quotes at an end
  // but not in the middle. The timestamp is no sexagesimal form because its leading digits are
  // followed by a dash.
  const std::vector<std::string> cases = {
      "word",
      "Fix the login page",
      "v1.2",
      "docs/readme.md",
      "2026-07-29T09:12:31Z",
      "2026-07-29",
      "tarnwick.ticket/v1",
      "in_progress",
      "evt_1a2b3c4d",
      "a:b",
      "a#b",
      "1:5",
      "0x1F",
      "yes!",
      "x\u2028y",
      "caf\u00e9",
      "trueish",
      "1.2.3",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(encode_scalar(text), text);
    expect_reads_back(text);
  }
}

// Every special character at the start, the end, in the middle and beside
// a blank: whatever encode_scalar chooses must read back unchanged.
TEST(EncodeScalarTest, SpecialCharactersInEveryPositionReadBack) {
  // Goes beyond the indicator list: <, =, the backslash, document markers and U+FEFF are here too,
  // so a character that wrongly stays plain shows up as a changed value.
  const std::vector<std::string> specials = {
      "!",    "\"",     "#",      "%",      "&",      "'",      "*",      ",",          "-",    ":",  ">",
      "?",    "@",      "[",      "]",      "`",      "{",      "|",      "}",          "~",    "<",  "=",
      "\\",   "/",      ".",      "---",    "...",    "- ",     ": ",     " #",         "\t",   "\r", "\n",
      "\x7f", "\u0085", "\u00a0", "\u2028", "\u2029", "\u3000", "\ufeff", "\U0001F600", "\x01",
  };
  for (const std::string& c : specials) {
    // For ":" this gives ":", "a:", ":a", "a:b", "a :", ": a" and "::". No expected form is
    // stated, so quoting more than needed would still pass; the tables above pin that down.
    for (const std::string& text : {c, "a" + c, c + "a", "a" + c + "b", "a " + c, c + " a", c + c}) {
      expect_reads_back(text);
    }
  }
}

TEST(IsSexagesimalTest, Table) {
  struct Case {
    std::string text;
    bool expected;
  };
  // The false rows fail at different points: 130 has no group at all, :30 has no leading digit, 1:
  // ends too early, and 1:300 has a digit left over after its group.
  const std::vector<Case> cases = {
      {"1:30", true}, {"12:30:45", true}, {"190:20:30", true}, {"1:5", false},   {"a:30", false}, {"130", false},
      {"", false},    {"1:", false},      {":30", false},      {"1:300", false}, {"1:3a", false}, {"1::30", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_sexagesimal(c.text), c.expected) << c.text;
}

TEST(PlainNumberTest, ShortestDecimalWithoutExponent) {
  EXPECT_EQ(plain_number(3), "3");
  EXPECT_EQ(plain_number(2.5), "2.5");
  EXPECT_EQ(plain_number(-0.125), "-0.125");
  EXPECT_EQ(plain_number(0.1), "0.1");
  EXPECT_EQ(plain_number(1e21), "1000000000000000000000");
  EXPECT_EQ(plain_number(1e-7), "0.0000001");
  EXPECT_EQ(plain_number(std::numeric_limits<double>::infinity()), ".inf");
  EXPECT_EQ(plain_number(-std::numeric_limits<double>::infinity()), "-.inf");
  EXPECT_EQ(plain_number(std::nan("")), ".nan");
  // 3.0 is written as 3 and comes back as an integer, hence the choice between the two result
  // fields. The comparison is exact on purpose: the shortest text must still give the very same
  // double.
  for (double v : {3.0, 2.5, 0.1, 1e21, 1e-7, 123456.789}) {
    Resolved r = resolve_plain(plain_number(v));
    double back = r.type == ScalarType::kInt ? static_cast<double>(r.integer) : r.real;
    EXPECT_EQ(back, v) << plain_number(v);
  }
}

TEST(EncodedValueTest, ByResolvedType) {
  // 07 and 1.50 show that numbers are written in normal form, not copied from the source. The
  // quoted 5 is a string and must keep its quotes. The last three items yield nothing: two are
  // collections and one carries a tag.
  ReadResult<Node> doc = parse_document("[~, true, 07, 1.50, plain, \"5\", 'x: y', [a], {a: 1}, !t x]");
  ASSERT_TRUE(doc.ok());
  std::vector<std::string> out;
  // The placeholder keeps one entry per item, so the match below also checks order and count.
  for (const Node& item : doc->items) out.push_back(encoded_value(item).value_or("<none>"));
  EXPECT_THAT(out, ::testing::ElementsAre("null", "true", "7", "1.5", "plain", "\"5\"", "\"x: y\"", "<none>", "<none>",
                                          "<none>"));
}

}  // namespace
}  // namespace tarnwick::core::yaml
