/*
 * Checks the escapes against literal expected texts.
 */
#include "support/debug_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::support {
namespace {

TEST(DebugQuoteTest, Escapes) {
  EXPECT_EQ(debug_quoted("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(debug_quoted("x\ny\tz\r"), R"("x\ny\tz\r")");
  // The length 3 keeps the leading NUL, at which a conversion from a plain literal would end.
  EXPECT_EQ(debug_quoted(std::string("\0\x1b\x7f", 3)), R"("\0\u{1b}\u{7f}")");
  // U+0085 takes two bytes but is one character, hence one escape.
  EXPECT_EQ(debug_quoted("\xC2\x85"), R"("\u{85}")");
  EXPECT_EQ(debug_quoted("\xC3\xA9"), "\"\xC3\xA9\"");
  EXPECT_EQ(debug_quoted("\xFF"), R"("\xff")");
}

}  // namespace
}  // namespace tarnwick::support
