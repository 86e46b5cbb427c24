/*
 * Fixes the accepted RFC 3339 forms, the calendar rules and the UTC output with literal dates.
 * Parsed values are compared by field and by instant, and day counts are turned into dates and
 * back.
 */
#include "support/time.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::support {
namespace {

TEST(TimeTest, Rfc3339KeepsOffsetAndFraction) {
  auto t = parse_rfc3339("2026-07-29T10:20:30.123456789+02:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->offset_minutes, 120);
  EXPECT_EQ(t->nanosecond, 123456789u);
  auto z = parse_rfc3339("2026-07-29T08:20:30.123456789Z");
  ASSERT_TRUE(z);
  // The clock fields differ by two hours; taking the offset into account makes them the same
  // instant.
  EXPECT_EQ(t->instant(), z->instant());
  EXPECT_EQ(parse_rfc3339("2026-07-29T00:00:00-00:00")->offset_minutes, 0);
  EXPECT_EQ(parse_rfc3339("2026-07-29T00:00:00.5Z")->nanosecond, 500000000u);

  // Among these are a day that does not exist, blanks at either end, a missing zone, a point
  // without digits and a one-digit offset hour.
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
  // Century years are leap years only when divisible by 400: 2000 is, 1900 is not.
  EXPECT_FALSE(parse_date("1900-02-29"));
  EXPECT_FALSE(parse_date("2026-13-01"));
  EXPECT_FALSE(parse_date("2026-9-28"));
  EXPECT_FALSE(parse_date("2026-09-28 "));
  for (int64_t d : {-719468, -1, 0, 1, 20000, 2932896}) {
    const Date date = civil_from_days(d);
    EXPECT_EQ(days_from_civil(date.year, date.month, date.day), d);
  }
}

TEST(TimeTest, FormatsUtcMilliseconds) {
  EXPECT_EQ(format_rfc3339_millis(Instant{0, 0}), "1970-01-01T00:00:00.000Z");
  // Milliseconds are cut, not rounded: 987654321 nanoseconds print as .987.
  EXPECT_EQ(format_rfc3339_millis(Instant{1785320430, 987654321}), "2026-07-29T10:20:30.987Z");
  EXPECT_EQ(format_rfc3339_millis(Instant{-1, 0}), "1969-12-31T23:59:59.000Z");
}

}  // namespace
}  // namespace tarnwick::support
