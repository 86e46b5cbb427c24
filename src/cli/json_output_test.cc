/*
 * Compares the text that render gives with literals written out in full, so changes in spacing,
 * key order or escaping show up. The OrderedJson overload sorts the keys and passes the result to
 * the Json overload, which the other tests call directly. The last test covers the separate path
 * for long arrays by holding it to the text of the plain writer.
 */
#include "cli/json_output.h"

#include <gtest/gtest.h>

namespace tarnwick::cli {
namespace {

using support::Json;
using support::OrderedJson;

// Keys are inserted out of order at the top level, inside "labels" and inside each label, so
// sorting the outer object alone would not pass. Empty objects and arrays stay on one line.
TEST(Render, SortsKeysAtEveryLevelWithTwoSpaceIndent) {
  OrderedJson value = OrderedJson::object();
  value["rootPath"] = "/p";
  value["id"] = "x";
  value["labels"] = OrderedJson::object();
  value["labels"]["zeta"] = {{"name", "Z"}, {"color", "slate"}};
  value["labels"]["alpha"] = {{"name", "A"}, {"color", "clay"}};
  value["order"] = 0;
  // Array elements keep their positions; only the members of the object inside are sorted.
  value["list"] = OrderedJson::array({OrderedJson{{"b", 1}, {"a", true}}, nullptr, 2.5});
  value["empty"] = OrderedJson::object();
  value["none"] = OrderedJson::array();
  EXPECT_EQ(render(value),
            "{\n"
            "  \"empty\": {},\n"
            "  \"id\": \"x\",\n"
            "  \"labels\": {\n"
            "    \"alpha\": {\n"
            "      \"color\": \"clay\",\n"
            "      \"name\": \"A\"\n"
            "    },\n"
            "    \"zeta\": {\n"
            "      \"color\": \"slate\",\n"
            "      \"name\": \"Z\"\n"
            "    }\n"
            "  },\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"a\": true,\n"
            "      \"b\": 1\n"
            "    },\n"
            "    null,\n"
            "    2.5\n"
            "  ],\n"
            "  \"none\": [],\n"
            "  \"order\": 0,\n"
            "  \"rootPath\": \"/p\"\n"
            "}");
}

// 'B' (0x42) comes before 'a' (0x61), and '-' (0x2d) puts "a-b" before "aB". The name starting
// with byte 0xc3 comes after all the ASCII ones.
TEST(Render, KeysOrderedByBytesNotByLetters) {
  Json value = {{"b", 1}, {"B", 2}, {"a-b", 3}, {"aB", 4}, {"\xc3\xa9", 5}};
  EXPECT_EQ(render(value), "{\n  \"B\": 2,\n  \"a-b\": 3,\n  \"aB\": 4,\n  \"b\": 1,\n  \"\xc3\xa9\": 5\n}");
}

TEST(Render, StringsUseJsonEscapesAndKeepUtf8) {
  Json value = "quote\" back\\ nl\n tab\t esc\x1b slash/ dash\xe2\x80\x94";
  EXPECT_EQ(render(value), "\"quote\\\" back\\\\ nl\\n tab\\t esc\\u001b slash/ dash\xe2\x80\x94\"");
}

// Byte 0xff cannot occur in UTF-8; it comes out as ef bf bd, the encoding of U+FFFD.
TEST(Render, TextThatIsNotUtf8IsReplacedNotFatal) {
  Json value = {{"rootPath", std::string("/tmp/a\xff")}};
  EXPECT_EQ(render(value), "{\n  \"rootPath\": \"/tmp/a\xef\xbf\xbd\"\n}");
}

// The first error has no context, and the member is left out rather than printed empty.
TEST(ErrorEnvelope, ContextOnlyWhenPresentAndKeysSorted) {
  EXPECT_EQ(render(error_envelope(AppError::parse_failed("This command needs a ticket key, such as TW-1"))),
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"parse_failed\",\n"
            "    \"message\": \"This command needs a ticket key, such as TW-1\",\n"
            "    \"recoverable\": true\n"
            "  }\n"
            "}");

  AppError with_context(ErrorCode::kIo, "Resolving the project folder failed for x.", false);
  // The calls change with_context itself, as their result is not kept. "path" is added first but
  // printed second.
  with_context.with_context("path", "x").with_context("fileName", "x");
  EXPECT_EQ(render(error_envelope(with_context)),
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"io\",\n"
            "    \"context\": {\n"
            "      \"fileName\": \"x\",\n"
            "      \"path\": \"x\"\n"
            "    },\n"
            "    \"message\": \"Resolving the project folder failed for x.\",\n"
            "    \"recoverable\": false\n"
            "  }\n"
            "}");
}

TEST(Render, ALongArrayReadsAsTheSameTextAsAShortOne) {
  // Long enough to be written on several threads; every kind of element,
  // with strings that hold escaped line feeds and bytes that are not UTF-8.
  Json rows = Json::array();
  // render switches to the threaded path at 256 elements (twice kElementsPerThread), so 3000 is
  // well above it and gives 600 rows of each kind.
  for (int i = 0; i < 3000; ++i) {
    switch (i % 5) {
      case 0:
        rows.push_back(Json{{"key", "TW-" + std::to_string(i)}, {"labels", Json::array({"a", "b"})}, {"n", i}});
        break;
      case 1:
        // The long path adds two spaces after each line feed in an element's text. The one inside
        // this string is written as an escape, so it must come through without them.
        rows.push_back(Json{{"text", "two\nlines\t\"quoted\""}, {"nested", {{"empty", Json::object()}}}});
        break;
      case 2:
        rows.push_back(Json::array({1, Json::array(), nullptr}));
        break;
      case 3:
        rows.push_back(std::string("bad \xff byte"));
        break;
      default:
        rows.push_back(2.5);
    }
  }
  // dump_json writes the whole array in one call and serves as the reference.
  EXPECT_EQ(render(rows), support::dump_json(rows, 2));
  // One element stays below the threshold, which pins the layout of the plain path to a literal.
  Json one = Json::array({Json{{"a", 1}}});
  EXPECT_EQ(render(one), "[\n  {\n    \"a\": 1\n  }\n]");
}

}  // namespace
}  // namespace tarnwick::cli
