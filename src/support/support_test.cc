/*
 * Pins the behaviour of the small text, time, random and JSON helpers with mostly fixed inputs and
 * outputs. The tests share no state and can run in any order; debug_quoted also labels failures
 * whose text may hold unprintable bytes. Much of the data is malformed UTF-8, since validation,
 * trimming, quoting and JSON output each treat it in their own way.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/debug_quote.h"
#include "support/json.h"
#include "support/random.h"
#include "support/time.h"
#include "support/utf8.h"

namespace tarnwick::support {
namespace {

TEST(Utf8Test, Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // truncated
      {"\xFF", false},
      // Long runs of ASCII are passed over several bytes at a time: what
      // follows them, or lies at the edge of such a step, is still looked at.
      {"seven b\xFF", false},
      {"eight by\xFF", false},
      {"nine byte\xFF", false},
      {"sixteen bytes ok\xE2\x82", false},
      {"sixteen bytes ok\xE2\x82\xAC and more ASCII after it", true},
      {std::string(23, 'a') + "\xC3\xA9" + std::string(9, 'b'), true},
  };
  // In the ASCII runs, \xFF follows 7, 8 and 9 bytes and so lands at offsets 7, 8 and 9. After 23
  // letters, the two bytes of é lie at offsets 23 and 24, on both sides of a multiple of eight.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << debug_quoted(c.bytes);
  // The literals are split because \xFFb would be read as one longer hex escape. The cut-short
  // pair \xE2\x82 becomes one U+FFFD, not two.
  EXPECT_EQ(to_utf8_lossy("a\xFF"
                          "b\xE2\x82"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // Six bytes, but five code points.
  EXPECT_EQ(scalar_count("h\xC3\xA9llo"), 5u);
}

TEST(Utf8Test, TrimUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trim(" \t\n x y \r"), "x y");
  EXPECT_EQ(trim("\xC2\x85x\xE2\x80\xA8"), "x");      // U+0085, U+2028
  EXPECT_EQ(trim("\xE3\x80\x80x\xC2\xA0"), "x");      // U+3000, U+00A0
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not white space
  // A byte that is not UTF-8 is not white space either, so it stays.
  EXPECT_EQ(trim("\xFF "), "\xFF");
  EXPECT_EQ(trim("\v\f x\xC2\xA0 \t"), "x");  // ASCII and other white space mixed at both ends
  // Control characters such as 0x1F and 0x7F are not White_Space, so trimming stops at them.
  EXPECT_EQ(trim(" \x1f x \x7f "), "\x1f x \x7f");
  EXPECT_TRUE(is_blank(" \xE2\x80\x83 "));
  // 0x9F is the last C1 control; 0xA0, the no-break space, comes right after it.
  EXPECT_TRUE(is_control(0x9F));
  EXPECT_FALSE(is_control(0xA0));
}

TEST(DebugQuoteTest, Escapes) {
  EXPECT_EQ(debug_quoted("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(debug_quoted("x\ny\tz\r"), R"("x\ny\tz\r")");
  // The length is given because the leading NUL would otherwise end the string.
  EXPECT_EQ(debug_quoted(std::string("\0\x1b\x7f", 3)), R"("\0\u{1b}\u{7f}")");
  EXPECT_EQ(debug_quoted("\xC2\x85"), R"("\u{85}")");
  EXPECT_EQ(debug_quoted("\xC3\xA9"), "\"\xC3\xA9\"");
  EXPECT_EQ(debug_quoted("\xFF"), R"("\xff")");
}

TEST(TimeTest, Rfc3339KeepsOffsetAndFraction) {
  auto t = parse_rfc3339("2026-07-29T10:20:30.123456789+02:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->offset_minutes, 120);
  EXPECT_EQ(t->nanosecond, 123456789u);
  auto z = parse_rfc3339("2026-07-29T08:20:30.123456789Z");
  ASSERT_TRUE(z);
  EXPECT_EQ(t->instant(), z->instant());
  EXPECT_EQ(parse_rfc3339("2026-07-29T00:00:00-00:00")->offset_minutes, 0);
  EXPECT_EQ(parse_rfc3339("2026-07-29T00:00:00.5Z")->nanosecond, 500000000u);

  const char* refused[] = {
      "2026-07-29",           " 2026-07-29T00:00:00Z", "2026-07-29T00:00:00Z ",
      "2026-02-29T00:00:00Z", "2026-07-29T24:00:00Z",  "2026-07-29T00:00:60Z",
      "2026-07-29T00:00:00",  "2026-07-29T00:00:00.Z", "2026-07-29T00:00:00+2:00",
      "2026-7-29T00:00:00Z",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_rfc3339(text)) << text;
  EXPECT_TRUE(parse_rfc3339("2024-02-29t00:00:00z"));
}

TEST(TimeTest, CalendarDates) {
  EXPECT_TRUE(parse_date("2024-02-29"));
  EXPECT_FALSE(parse_date("2026-02-29"));
  EXPECT_TRUE(parse_date("2000-02-29"));
  EXPECT_FALSE(parse_date("1900-02-29"));
  EXPECT_FALSE(parse_date("2026-13-01"));
  EXPECT_FALSE(parse_date("2026-9-28"));
  EXPECT_FALSE(parse_date("2026-09-28 "));
  // The values run from 0000-03-01 (-719468) to 9999-12-31 (2932896), with the days around the
  // epoch between them.
  for (int64_t d : {-719468, -1, 0, 1, 20000, 2932896}) {
    const Date date = civil_from_days(d);
    EXPECT_EQ(days_from_civil(date.year, date.month, date.day), d);
  }
}

TEST(TimeTest, FormatsUtcMilliseconds) {
  EXPECT_EQ(format_rfc3339_millis(Instant{0, 0}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(format_rfc3339_millis(Instant{1785320430, 987654321}), "2026-07-29T10:20:30.987Z");
  EXPECT_EQ(format_rfc3339_millis(Instant{-1, 0}), "1969-12-31T23:59:59.000Z");
}

TEST(RandomTest, UuidsAndHashes) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = uuid_v4();
    ASSERT_TRUE(is_uuid(id)) << id;
    // In the hyphenated form, offset 14 holds the version digit and offset 19 the variant, whose
    // top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(uuid_v4_simple().size(), 32u);
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(JsonTest, ParseAndDumpNeverThrow) {
  EXPECT_FALSE(parse_json("{"));
  EXPECT_FALSE(parse_json("\"\xFF\""));
  EXPECT_TRUE(parse_json(R"({"b":1,"a":[true]})"));
  EXPECT_EQ(dump_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
  OrderedJson ordered;
  ordered["z"] = 1;
  ordered["a"] = OrderedJson::object({{"y", 2}, {"b", 3}});
  EXPECT_EQ(dump_json(ordered), R"({"z":1,"a":{"y":2,"b":3}})");
  // Sorting reaches nested objects too: y, b becomes b, y, while the ordered dump above keeps the
  // order of insertion.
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
    // The opening bracket shows that the string is appended after what `out` already holds. The
    // expected text comes from dump_json, so both must escape characters and replace bad bytes
    // alike.
    std::string out = "[";
    append_json_string(out, text);
    EXPECT_EQ(out, "[" + dump_json(OrderedJson(text))) << debug_quoted(text);
  }
}

}  // namespace
}  // namespace tarnwick::support
