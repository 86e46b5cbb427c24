/*
 * Pins number_text to exact strings, then checks the two ends of the double range against its
 * buffer.
 */
#include "core/project/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarnwick::core::project {
namespace {

TEST(NumberText, ShortestDecimalWithoutExponent) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {14, "14"},
      {8, "8"},
      {7.5, "7.5"},
      {24.5, "24.5"},
      {0, "0"},
      {-1, "-1"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  // Comparing texts rather than numbers lets NaN take part, since NaN never equals itself.
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text);
  // The largest and the smallest numbers still fit.
  EXPECT_EQ(number_text(std::numeric_limits<double>::max()).size(), 309u);
  // The shortest form of the smallest double is 5e-324, so the fixed text is "0.", 323 zeros and a
  // 5.
  EXPECT_EQ(number_text(std::numeric_limits<double>::denorm_min()).back(), '5');
}

}  // namespace
}  // namespace tarnwick::core::project
