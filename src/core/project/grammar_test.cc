/*
 * Pins the accepted and refused texts of the project grammars, one table per function. The
 * yes-or-no checks share a row type; label names need their own, since the trimmed result matters
 * as well as the verdict.
 */
#include "core/project/grammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/matchers.h"

namespace tarnwick::core::project {
namespace {

using ::tarnwick::testing::HasDiagnostic;

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

struct GrammarCase {
  std::string text;
  bool expected;
};

TEST(IsProjectKey, UppercaseLettersAndDigitsStartingWithALetter) {
  // "ÄB" fails on its first byte, which is outside A to Z, and "TW\n" fails because nothing is
  // trimmed beforehand.
  const GrammarCase cases[] = {
      {"TW", true},   {"TW2", true}, {"A1B", true},  {"A", true},   {"TW9", true}, {"tw", false},  {"1TW", false},
      {"T-W", false}, {"", false},   {"TW ", false}, {"Tw", false}, {"ÄB", false}, {"T_W", false}, {"TW\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_project_key(c.text), c.expected) << c.text;
}

TEST(IsThemeId, AnyTextWithoutUnicodeWhiteSpace) {
  // White space refuses the id wherever it stands, even at the very end.
  const GrammarCase cases[] = {
      {"indigo", true},
      {"clay", true},
      {"Not-A-Preset!", true},
      {"ünïcode", true},
      {"", false},
      {"two words", false},
      {"tab\there", false},
      {"end\n", false},
      {"nbsp\u00a0x", false},
      {"nel\u0085x", false},
      {"ideographic\u3000x", false},
      {"line\u2028x", false},
      {"narrow\u202fx", false},
      // A zero-width space is not White_Space.
      {"zero\u200bwidth", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_theme_id(c.text), c.expected) << c.text;
}

TEST(IsLabelSlug, LowercaseStartThenLettersDigitsAndSeparators) {
  // Separators may repeat or come last, as in "a--", but not first; "xL" shows that capitals are
  // refused after the start too.
  const GrammarCase cases[] = {
      {"bug", true}, {"a--", true}, {"b_", true},  {"x1-y_2", true}, {"a", true},    {"Bug", false}, {"1st", false},
      {"", false},   {"-a", false}, {"_a", false}, {"a b", false},   {"a.b", false}, {"xL", false},  {"é", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_label_slug(c.text), c.expected) << c.text;
}

TEST(ValidatedLabelName, TrimsAndCountsScalarValues) {
  struct Case {
    std::string text;
    std::string expected;  // empty: refused
  };
  // 61 two-byte letters are one scalar value too many, and three blanks trim to a count of zero,
  // below the minimum.
  const Case cases[] = {
      {"Security", "Security"},
      {"  Padded\t", "Padded"},
      {std::string(60, 'x'), std::string(60, 'x')},
      // 60 characters of two bytes each still pass.
      {repeat("é", 60), repeat("é", 60)},
      {repeat("é", 61), ""},
      {"with\rreturn", "with\rreturn"},
      {std::string(61, 'x'), ""},
      {"", ""},
      {"   ", ""},
      {"two\nlines", ""},
  };
  for (const auto& c : cases) {
    Checked<std::string> got = validated_label_name(c.text);
    // Empty can stand for refusal because an accepted name has at least one character.
    if (c.expected.empty()) {
      EXPECT_THAT(got, HasDiagnostic(ErrorCode::kParseFailed, "A label name is a single line of 1 to 60 characters",
                                     std::nullopt))
          << c.text;
    } else {
      // Leaves the test on failure, so a refused result is never dereferenced below.
      ASSERT_TRUE(got.ok()) << c.text;
      EXPECT_EQ(*got, c.expected);
    }
  }
}

// Spells the colour out, so changing the constant fails here.
TEST(DefaultLabelColor, IsSlate) { EXPECT_EQ(default_label_color(), "slate"); }

}  // namespace
}  // namespace tarnwick::core::project
