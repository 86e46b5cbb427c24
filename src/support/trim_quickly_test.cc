/*
 * Runs trim_quickly and trim over the same strings, with trim's answer as the reference.
 */
#include "support/trim_quickly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::support {
namespace {

// The same view as trim, ASCII ends or not.
TEST(TrimQuicklyTest, GivesWhatTrimGives) {
  const std::vector<std::string> texts = {
      "",        " ",       "\t\n\v\f\r ",     "abc",          "  abc  \n",        "\tab c\r\n",
      "\u00a0x", "x\u00a0", " \u3000x\u2028 ", "\u0085",       " \u0085 x \u0085", "x \xc3",
      "\xc3 x",  " \xa0 ",  "a\u00a0 ",        "\u200a\u200a", "--- \n",           "<!-- /tarnwick:event -->\t\n",
  };
  for (const std::string& text : texts) {
    const std::string_view expected = trim(text);
    const std::string_view got = trim_quickly(text);
    EXPECT_EQ(got, expected) << text;
    // Equal text is not enough: the result must also start at the same address inside the input.
    // Where an empty view points is left unchecked.
    if (!expected.empty()) {
      EXPECT_EQ(got.data(), expected.data()) << text;
    }
  }
}

}  // namespace
}  // namespace tarnwick::support
