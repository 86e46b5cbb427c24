/*
 * Runs parse_duration over one table that pairs each text with the unit letter it must return, or
 * with nothing where it must be refused.
 */
#include "core/project/duration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick::core::project {
namespace {

TEST(ParseDuration, AcceptsPositiveDecimalsWithOneUnitLetter) {
  struct Case {
    std::string text;
    std::optional<char> unit;
  };
  // The 1 with its long run of zeros exceeds any 64-bit integer and passes because digits are
  // inspected, never converted. "0.0d" is well formed but has no non-zero digit; "1hr" fails on
  // its last letter.
  const Case cases[] = {
      {"1.5d", 'd'},
      {"01h", 'h'},
      {"2w", 'w'},
      {"30m", 'm'},
      {"45m", 'm'},
      {"0.5h", 'h'},
      {"100000000000000000000000000000000h", 'h'},
      {"0h", std::nullopt},
      {"0.0d", std::nullopt},
      {"000w", std::nullopt},
      {".5d", std::nullopt},
      {"5.d", std::nullopt},
      {"1.h", std::nullopt},
      {"1.2.3h", std::nullopt},
      {"1H", std::nullopt},
      {"1 h", std::nullopt},
      {"1hr", std::nullopt},
      {"-1h", std::nullopt},
      {"+1h", std::nullopt},
      {"1e2h", std::nullopt},
      {"h", std::nullopt},
      {"", std::nullopt},
      {"3 days", std::nullopt},
      {"1d ", std::nullopt},
      {"１h", std::nullopt},  // a full-width digit is not ASCII
      {"1s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_duration(c.text), c.unit) << c.text;
}

}  // namespace
}  // namespace tarnwick::core::project
