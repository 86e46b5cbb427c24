/*
 * Checks the exact wording describe_invalid_utf8 gives for a table of byte strings, and that it
 * agrees with is_valid_utf8 on which of them are valid.
 */
#include "support/utf8_error.h"

#include <gtest/gtest.h>

#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::support {
namespace {

// The byte count covers the lead and the continuation bytes that still fit: F0 9F 98 before an x
// gives 3, but E0 80 80 gives 1, since 80 is out of range right after E0.
TEST(DescribeInvalidUtf8Test, NamesTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    std::string description;
  } cases[] = {
      {"", ""},
      {"plain \xC3\xA9 \xF0\x9F\x98\x80", ""},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong lead
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
      // Only the first fault counts.
      {"\xC3\xA9\xFF\xFE", "invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_invalid_utf8(c.bytes), c.description) << debug_quoted(c.bytes);
    // The two functions decode separately, so this catches one being changed without the other.
    EXPECT_EQ(c.description.empty(), is_valid_utf8(c.bytes)) << debug_quoted(c.bytes);
  }
}

}  // namespace
}  // namespace tarnwick::support
