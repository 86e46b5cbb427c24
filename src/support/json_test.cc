/*
 * Pins the exact text the JSON helpers give: malformed input comes back as a false result, and
 * ordered objects keep insertion order until to_sorted rearranges them by key, nested ones
 * included. The second test holds append_json_string to dump_json over strings that need escaping
 * or contain broken UTF-8.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>

#include "support/debug_quote.h"

namespace tarnwick::support {
namespace {

TEST(JsonTest, ParseAndDumpNeverThrow) {
  EXPECT_FALSE(parse_json("{"));
  EXPECT_FALSE(parse_json("\"\xFF\""));
  EXPECT_TRUE(parse_json(R"({"b":1,"a":[true]})"));
  // Parsing refuses the byte FF, but dumping replaces it with EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(dump_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
  OrderedJson ordered;
  ordered["z"] = 1;
  ordered["a"] = OrderedJson::object({{"y", 2}, {"b", 3}});
  EXPECT_EQ(dump_json(ordered), R"({"z":1,"a":{"y":2,"b":3}})");
  EXPECT_EQ(dump_json(to_sorted(ordered)), R"({"a":{"b":3,"y":2},"z":1})");
  EXPECT_EQ(dump_json(to_sorted(ordered), 2), "{\n  \"a\": {\n    \"b\": 3,\n    \"y\": 2\n  },\n  \"z\": 1\n}");
}

TEST(JsonTest, AppendedStringsAreWhatTheLibraryWrites) {
  const std::string cases[] = {
      "",
      "plain ASCII, with / and ' and ~",
      "quote \" backslash \\ end",
      std::string("\b\f\n\r\t \x01\x1f \x7f ") + std::string(1, '\0') + " after a NUL",
      "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x90\x88",  // é, U+2028, an emoji
      "a\xFF b",                                    // a byte that starts nothing
      "cut \xE2\x82",                               // a sequence cut short
      "surrogate \xED\xA0\x80",
      "overlong \xC0\xAF",
      "\xF4\x90\x80\x80 above U+10FFFF, then \" and \n",
  };
  for (const std::string& text : cases) {
    // Starting with "[" shows that the append keeps what the buffer already holds.
    std::string out = "[";
    append_json_string(out, text);
    EXPECT_EQ(out, "[" + dump_json(OrderedJson(text))) << debug_quoted(text);
  }
}

}  // namespace
}  // namespace tarnwick::support
