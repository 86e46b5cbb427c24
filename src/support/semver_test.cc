/*
 * Checks the parser and the ordering through text: versions go through parse_semver, and the
 * results are inspected, written back or compared. The accepted and refused texts pin the strict
 * grammar; the ordered list then relies on the parser to build its operands.
 */
#include "support/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::support {
namespace {

TEST(SemVerTest, ReadsEveryPart) {
  const std::optional<SemVer> v = parse_semver("1.20.300-rc.1.x-y+build.007");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 300u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "007"}));
  EXPECT_EQ(v->to_string(), "1.20.300-rc.1.x-y+build.007");
  // The largest 64-bit value still fits; the refused list below holds the number one above it.
  EXPECT_EQ(parse_semver("18446744073709551615.0.0")->major, UINT64_MAX);
}

TEST(SemVerTest, RefusesAnythingButOneStrictVersion) {
  for (const char* text : {"",
                           "v1.2.3",
                           "1.2",
                           "1.2.3.4",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "1.2.3-",
                           "1.2.3-01",
                           "1.2.3-a..b",
                           "1.2.3+",
                           "1.2.3+a..b",
                           "1.2.3-a_b",
                           " 1.2.3",
                           "1.2.3 ",
                           "1..3",
                           "18446744073709551616.0.0",
                           "1.2.3-+b",
                           "-1.2.3",
                           "1.2.x"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
  }
  // Leading zeros are fine in build metadata, and digits with letters are
  // alphanumeric identifiers.
  EXPECT_TRUE(parse_semver("1.2.3+001").has_value());
  EXPECT_TRUE(parse_semver("1.2.3-0a").has_value());
}

TEST(SemVerTest, OrdersByPrecedence) {
  // Ascending, as the SemVer text lists them, with a few of our own.
  const std::vector<std::string> ascending = {
      "0.9.99",     "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.0.1",        "1.1.0",         "2.0.0-99999999999999999999",
      "2.0.0-a",    "2.0.0",        "10.0.0"};
  // Neighbours are compared, so the list must stay in ascending order. 99999999999999999999 is
  // larger than a 64-bit number can hold, yet it must parse and still rank as numeric, below "a".
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    // Dereferenced without a check, so every entry of the list must be a valid version.
    const SemVer lower = *parse_semver(ascending[i]);
    const SemVer higher = *parse_semver(ascending[i + 1]);
    EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(higher, lower);
  }
  EXPECT_EQ(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b"));
  // As text, 10 would come before 9; as numbers it comes after.
  EXPECT_LT(*parse_semver("1.0.0-9"), *parse_semver("1.0.0-10"));
}

}  // namespace
}  // namespace tarnwick::support
