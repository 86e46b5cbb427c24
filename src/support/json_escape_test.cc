/*
 * Runs each text through append_json_escaped in both modes and compares the whole output, so that
 * bytes that must pass unchanged are checked too.
 */
#include "support/json_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::support {
namespace {

TEST(AppendJsonEscapedTest, SpellsEachByteAsAskedAndKeepsTheRest) {
  struct Case {
    // A std::string, so that the row with a NUL inside keeps all its 7 bytes.
    std::string text;
    std::string plain;  // kNewlineReturnTab
    std::string named;  // kAlsoBackspaceFormFeed
  };
  const Case cases[] = {
      {"", "", ""},
      {"quote\" back\\ slash/", "quote\\\" back\\\\ slash/", "quote\\\" back\\\\ slash/"},
      {"a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\\td"},
      {"\b\f", "\\u0008\\u000c", "\\b\\f"},
      {std::string("nul\0end", 7), "nul\\u0000end", "nul\\u0000end"},
      {"\x1b\x1f", "\\u001b\\u001f", "\\u001b\\u001f"},
      // DEL, C1 controls, other UTF-8 and stray bytes are no JSON escapes.
      {"\x7f\xc2\x85\xe2\x80\x94\xff", "\x7f\xc2\x85\xe2\x80\x94\xff", "\x7f\xc2\x85\xe2\x80\x94\xff"},
  };
  for (const Case& c : cases) {
    // Starts with a byte of its own to show that the function appends and does not overwrite what
    // the caller has already written.
    std::string plain = "[";
    append_json_escaped(plain, c.text, ShortEscapes::kNewlineReturnTab);
    EXPECT_EQ(plain, "[" + c.plain) << c.text;
    std::string named;
    append_json_escaped(named, c.text, ShortEscapes::kAlsoBackspaceFormFeed);
    EXPECT_EQ(named, c.named) << c.text;
  }
}

}  // namespace
}  // namespace tarnwick::support
