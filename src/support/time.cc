/*
 * Converts between text, calendar fields and seconds since the Unix epoch. Parsing goes from
 * digits through parse_date to parse_rfc3339, which fills a DateTime; instant() turns that into
 * UTC by way of days_from_civil. Formatting runs the other way, through civil_from_days. Nothing
 * is kept between calls, and text that does not parse yields an empty optional.
 */
#include "support/time.h"

#include <cstdio>

namespace tarnwick::support {
namespace {

// Reads exactly `count` ASCII digits; `out` is written only on success.
bool digits(std::string_view text, size_t pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This check keeps month - 1 inside the table.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

bool is_valid_date(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// Howard Hinnant's civil-date algorithms.
int64_t days_from_civil(int y, int m, int d) {
  // Years start in March here, so a leap day falls at the end of one. For 1970-01-01, y is 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted first: -1 gives era -1, which
  // leaves yoe at 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(y + (m <= 2)), m, d};
}

std::optional<Date> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  Date date;
  if (!digits(text, 0, 4, date.year) || !digits(text, 5, 2, date.month) || !digits(text, 8, 2, date.day)) {
    return std::nullopt;
  }
  if (!is_valid_date(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

std::optional<DateTime> parse_rfc3339(std::string_view text) {
  DateTime t;
  // substr copes with a shorter text, which parse_date then refuses for its length.
  auto date = parse_date(text.substr(0, 10));
  if (!date) return std::nullopt;
  t.year = date->year, t.month = date->month, t.day = date->day;
  // After this check offsets 10 to 18 can be read directly.
  if (text.size() < 19) return std::nullopt;
  const char sep = text[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  if (!digits(text, 11, 2, t.hour) || text[13] != ':' || !digits(text, 14, 2, t.minute) || text[16] != ':' ||
      !digits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  size_t pos = 19;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const size_t start = pos;
    uint64_t nanos = 0;
    size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are accepted but dropped.
      if (count < 9) nanos = nanos * 10 + static_cast<uint64_t>(text[pos] - '0');
      ++count;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales the fraction to nanoseconds: .5 gives 5, then eight times ten, 500000000.
    for (size_t i = count; i < 9; ++i) nanos *= 10;
    t.nanosecond = static_cast<uint32_t>(nanos);
  }
  if (pos >= text.size()) return std::nullopt;
  const char zone = text[pos];
  if (zone == 'Z' || zone == 'z') {
    ++pos;
  } else if (zone == '+' || zone == '-') {
    int oh = 0, om = 0;
    if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !digits(text, pos + 4, 2, om)) {
      return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    // The sign covers the minutes too: -05:30 gives -330.
    t.offset_minutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  return t;
}

Instant DateTime::instant() const {
  const int64_t days = days_from_civil(year, month, day);
  // Offsets count east of UTC, so they are subtracted: 10:20:30+02:00 becomes 08:20:30.
  const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - int64_t{offset_minutes} * 60;
  return {seconds, nanosecond};
}

Instant to_instant(SystemTime time) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  int64_t seconds = since / 1'000'000'000;
  int64_t nanos = since % 1'000'000'000;
  // The remainder takes the sign of the dividend. One nanosecond before the epoch gives 0 and -1,
  // which becomes -1 second and 999999999 nanoseconds.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  return {seconds, static_cast<uint32_t>(nanos)};
}

std::string format_rfc3339_millis(Instant instant) {
  int64_t days = instant.seconds / 86400;
  int64_t rest = instant.seconds % 86400;
  // Same borrowing for days: second -1 becomes day -1 and second 86399, which is 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const Date date = civil_from_days(days);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03uZ", date.year, date.month, date.day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                instant.nanos / 1'000'000);
  return buf;
}

std::string format_rfc3339_millis(SystemTime time) { return format_rfc3339_millis(to_instant(time)); }

}  // namespace tarnwick::support
