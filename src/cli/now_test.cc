#include "cli/now.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "support/time.h"

namespace tarnwick::cli {
namespace {

TEST(Now, UtcWithMillisecondsAndZ) {
  auto before = support::to_instant(std::chrono::system_clock::now());
  std::string stamp = now();
  auto after = support::to_instant(std::chrono::system_clock::now());

  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << stamp;
  auto parsed = support::parse_rfc3339(stamp);
  ASSERT_TRUE(parsed.has_value()) << stamp;
  EXPECT_EQ(parsed->offset_minutes, 0);
  // Truncated to milliseconds, so it may sit just below the first reading.
  EXPECT_GE(parsed->instant().seconds, before.seconds - 1);
  EXPECT_LE(parsed->instant().seconds, after.seconds);
}

}  // namespace
}  // namespace tarnwick::cli
