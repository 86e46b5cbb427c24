#include "support/utf8_lenient.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::support {
namespace {

TEST(ContainsWhiteSpaceTest, FindsUnicodeWhiteSpaceAndStepsOverBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {"one-word", false},
      {"two words", true},
      {"tab\there", true},
      {"no\xC2\xA0"
       "break",
       true},                             // U+00A0
      {"ideographic\xE3\x80\x80", true},  // U+3000
      {"zero\xE2\x80\x8Bwidth", false},   // U+200B is not White_Space
      // A lone 0x85 or 0xA0 byte is not U+0085 / U+00A0: it is no white space.
      {"stray\x85", false},
      {"\xA0", false},
      {"bad\xFF then space", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_white_space(c.text), c.expected) << c.text;
  }
}

TEST(ContainsControlTest, FindsC0AndC1ControlsButNotBytesThatAreNotUtf8) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"", false},          {"plain text, with space", false}, {"tab\there", true},
      {"del\x7f", true},    {"next line\xC2\x85", true},  // U+0085
      {"stray\x85", false},                               // a lone byte, not U+0085
      {"\xFF\xFE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_control(c.text), c.expected) << c.text;
  }
}

TEST(LenientScalarCountTest, CountsEachByteThatIsNotUtf8AsOne) {
  struct Case {
    std::string text;
    size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xE2\x80\x94\xF0\x9F\x98\x80", 2},  // a dash and an emoji
      {"\x80\x80", 2},                      // stray continuation bytes
      {"\xE2\x80", 2},                      // a cut sequence
      {"a\xFF"
       "b",
       3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lenient_scalar_count(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tarnwick::support
