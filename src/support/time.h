// RFC 3339 date-times that keep their offset and nanoseconds, calendar date
// checks, and the UTC text form the system writes (milliseconds and "Z").
#ifndef TARNWICK_SUPPORT_TIME_H_
#define TARNWICK_SUPPORT_TIME_H_

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::support {

// An instant: seconds since the Unix epoch plus nanoseconds (0..999999999).
struct Instant {
  int64_t seconds = 0;
  uint32_t nanos = 0;
  friend auto operator<=>(const Instant&, const Instant&) = default;
  friend bool operator==(const Instant&, const Instant&) = default;
};

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC; "Z", "+00:00" and "-00:00" are 0
  Instant instant() const;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". Also takes a
// lowercase "t" or "z" and a space between date and time, as RFC 3339
// allows. Second 60 is refused. Nothing before or after is accepted.
std::optional<DateTime> parse_rfc3339(std::string_view text);

bool is_leap_year(int year);
int days_in_month(int year, int month);
bool is_valid_date(int year, int month, int day);

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const Date&, const Date&) = default;
};
// Exactly "YYYY-MM-DD" (ASCII digits) naming a real proleptic Gregorian date.
std::optional<Date> parse_date(std::string_view text);
// Days since 1970-01-01 for a valid date.
int64_t days_from_civil(int year, int month, int day);
Date civil_from_days(int64_t days);

using SystemTime = std::chrono::system_clock::time_point;
// "2026-07-29T12:34:56.789Z".
std::string format_rfc3339_millis(SystemTime time);
std::string format_rfc3339_millis(Instant instant);
Instant to_instant(SystemTime time);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_TIME_H_
