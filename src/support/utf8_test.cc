#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "support/debug_quote.h"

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
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << debug_quoted(c.bytes);
  EXPECT_EQ(to_utf8_lossy("a\xFF"
                          "b\xE2\x82"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(scalar_count("h\xC3\xA9llo"), 5u);
}

TEST(Utf8Test, TrimUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trim(" \t\n x y \r"), "x y");
  EXPECT_EQ(trim("\xC2\x85x\xE2\x80\xA8"), "x");      // U+0085, U+2028
  EXPECT_EQ(trim("\xE3\x80\x80x\xC2\xA0"), "x");      // U+3000, U+00A0
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not white space
  EXPECT_EQ(trim("\xFF "), "\xFF");
  EXPECT_EQ(trim("\v\f x\xC2\xA0 \t"), "x");  // ASCII and other white space mixed at both ends
  EXPECT_EQ(trim(" \x1f x \x7f "), "\x1f x \x7f");
  EXPECT_TRUE(is_blank(" \xE2\x80\x83 "));
  EXPECT_TRUE(is_control(0x9F));
  EXPECT_FALSE(is_control(0xA0));
}

}  // namespace
}  // namespace tarnwick::support
