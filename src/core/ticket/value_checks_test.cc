/*
 * Runs the value checks over good and bad inputs and compares the returned text or the complete
 * diagnostic, which fixes the wording of the messages as well. Ids are tested twice: with the
 * random source only their form and difference can be checked, with a fixed source the exact text.
 */
#include "core/ticket/value_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tarnwick::core::ticket {
namespace {

// One row of the table. When normalised is set, message is not looked at and stays empty.
struct PropertyCase {
  Property property;
  std::string value;
  std::optional<std::string> normalised;  // nothing: refused with `message`
  std::string message;
};

TEST(ValueChecksTest, ValidatesPropertyValues) {
  // Exactly at the limit; the row that appends one more "e" has 61 characters and must be refused.
  const std::string sixty(60, 'e');
  std::string sixty_accented;
  // The finished string is 120 bytes long, so it would fail a limit counted in bytes.
  for (int i = 0; i < 60; ++i) sixty_accented += "\xc3\xa9";
  // The date rows set a real leap day, 2024-02-29, against 2026-02-29, which has the right shape
  // but does not exist. Messages quote the value after trimming: " 2026-02-29 " is reported
  // without its spaces, and three blanks as "". Control characters appear escaped, so the message
  // itself stays on one line.
  const std::vector<PropertyCase> cases = {
      {Property::kDue, "  2026-09-28\t", "2026-09-28", ""},
      {Property::kStart, "2024-02-29", "2024-02-29", ""},
      {Property::kDue, "2026-9-28", std::nullopt,
       "due is a date of the form YYYY-MM-DD, such as 2026-09-28; found \"2026-9-28\""},
      {Property::kStart, " 2026-02-29 ", std::nullopt,
       "start is a date of the form YYYY-MM-DD, such as 2026-09-28; found \"2026-02-29\""},
      {Property::kDue, "2026-09-28x", std::nullopt,
       "due is a date of the form YYYY-MM-DD, such as 2026-09-28; found \"2026-09-28x\""},
      {Property::kDue, "", std::nullopt, "due is a date of the form YYYY-MM-DD, such as 2026-09-28; found \"\""},
      {Property::kEstimate, sixty, sixty, ""},
      {Property::kEstimate, sixty + "e", std::nullopt,
       "estimate is a single line of 1 to 60 characters; found \"" + sixty + "e\""},
      // Sixty characters of two bytes each still count as sixty.
      {Property::kType, sixty_accented, sixty_accented, ""},
      {Property::kType, " bug ", "bug", ""},
      {Property::kType, "a\tb", std::nullopt, "type is a single line of 1 to 60 characters; found \"a\\tb\""},
      {Property::kType, "a\nb", std::nullopt, "type is a single line of 1 to 60 characters; found \"a\\nb\""},
      {Property::kEstimate, "   ", std::nullopt, "estimate is a single line of 1 to 60 characters; found \"\""},
      {Property::kType, "say \"hi\"\x7f", std::nullopt,
       "type is a single line of 1 to 60 characters; found \"say \\\"hi\\\"\\u{7f}\""},
  };
  for (const PropertyCase& c : cases) {
    // Adds the property and the input to any failure reported in this round of the loop.
    SCOPED_TRACE(std::string(c.property.word()) + " " + c.value);
    error::Checked<std::string> result = validate_property(c.property, c.value);
    if (c.normalised) {
      // An ASSERT leaves the test at once, so the value below is not read from a failed result.
      ASSERT_TRUE(result.ok()) << result.diagnostic();
      EXPECT_EQ(*result, *c.normalised);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.diagnostic(), Diagnostic::parse_failed(c.message));
    }
  }
}

TEST(ValueChecksTest, TimestampsMustBeUtc) {
  // Fractional seconds are allowed, and a zero offset may be written in any of three ways.
  for (std::string_view ok :
       {"2026-07-29T00:00:00Z", "2026-07-29T09:30:00.123456+00:00", "2026-07-29T09:30:00-00:00"}) {
    EXPECT_TRUE(validate_timestamp("created_at", ok).ok()) << ok;
  }
  // The values with a space before or after must fail because timestamps are not trimmed, unlike
  // the other values. "2026-07-29" has no time, and 30 February has the right form but is no date.
  for (std::string_view bad : {"2026-07-29T00:00:00+02:00", "2026-07-29", " 2026-07-29T00:00:00Z",
                               "2026-07-29T00:00:00Z ", "", "2026-02-30T00:00:00Z"}) {
    error::Checked<void> result = validate_timestamp("updated_at", bad);
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.diagnostic(),
              Diagnostic::parse_failed("updated_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; "
                                       "found " +
                                       std::string(bad)));
  }
}

TEST(ValueChecksTest, RequireNonEmptyTrimsForTheCheck) {
  // The no-break space here and the ideographic space below lie outside ASCII, so a trim that knew
  // only ASCII blanks would leave them in place.
  error::Checked<std::string> title = require_non_empty("title", "\u00a0 Fix it \n");
  ASSERT_TRUE(title.ok());
  EXPECT_EQ(*title, "Fix it");
  error::Checked<std::string> blank = require_non_empty("id", " \t\u3000");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.diagnostic(), Diagnostic::parse_failed("id must not be empty"));
}

TEST(ValueChecksTest, MintsPrefixedIdsFromTheUuidSource) {
  const std::regex form("evt_[0-9a-f]{8}");
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    std::string id = mint_id(kEventIdPrefix);
    // Three letters, the underscore and 8 digits make 12.
    EXPECT_EQ(id.size(), 12u);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // Two ids of 32 random bits match by chance about once in four billion runs, so a match points
  // to a source that repeats itself.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(mint_id("ck", [] { return std::string("0a1b2c3d4e5f40718293a4b5c6d7e8f9"); }), "ck_0a1b2c3d");
}

TEST(ValueChecksTest, JoinsForMessages) {
  // The separator stands only between neighbours: no items give an empty text, and one item stands
  // alone.
  EXPECT_EQ(joined({}), "");
  EXPECT_EQ(joined({"a"}), "a");
  EXPECT_EQ(joined({"## Checklist", "## Activity"}), "## Checklist, ## Activity");
}

}  // namespace
}  // namespace tarnwick::core::ticket
