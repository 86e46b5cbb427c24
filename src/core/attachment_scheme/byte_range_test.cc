/*
 * Pins the answers of choose_range for a table of headers and sizes, and the filter meant to run
 * before it. After a row without a header, the table goes from ranges that can be met, clamped
 * ones included, to ranges that no byte of the file meets, and then to values that fall back to
 * the whole file.
 */
#include "core/attachment_scheme/byte_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick::core::attachment_scheme {
namespace {

// One plus sign before a number is accepted, so +5 reads as 5, whereas ++1 and a lone + are
// malformed. An open range from 0 of 10,000,000 bytes stops at 2,097,151, one below the piece
// size, because the end is inclusive; from 9,000,000 less than a piece remains, so it runs to the
// last byte.
TEST(ChooseRangeTest, OneRangeOrTheWholeFileOrNothing) {
  const WholeFile whole;
  const Unsatisfiable none;
  const struct {
    std::optional<std::string> range;
    uint64_t size;
    RangeChoice choice;
  } cases[] = {
      {std::nullopt, 1000, whole},
      {"bytes=0-99", 1000, ByteRange{0, 99}},
      {"  bytes= 0 - 99 \t", 1000, ByteRange{0, 99}},
      {"bytes=+5-+9", 1000, ByteRange{5, 9}},
      {"bytes=999-999", 1000, ByteRange{999, 999}},
      {"bytes=900-2000", 1000, ByteRange{900, 999}},
      {"bytes=0-18446744073709551615", 1000, ByteRange{0, 999}},
      {"bytes=-100", 1000, ByteRange{900, 999}},
      {"bytes=-1000", 1000, ByteRange{0, 999}},
      {"bytes=-5000", 1000, ByteRange{0, 999}},
      {"bytes=10-", 1000, ByteRange{10, 999}},
      {"bytes=0-", 10'000'000, ByteRange{0, 2'097'151}},
      {"bytes=9000000-", 10'000'000, ByteRange{9'000'000, 9'999'999}},
      {"bytes=1000-", 1000, none},
      {"bytes=1000-1001", 1000, none},
      {"bytes=-0", 1000, none},
      {"bytes=-5", 0, none},
      {"bytes=0-0", 0, none},
      {"bytes=0-", 0, none},
      {"bytes=5-3", 1000, whole},
      {"bytes=0-1,5-9", 1000, whole},
      {"bytes=x-", 1000, whole},
      {"bytes=-x", 1000, whole},
      {"bytes=1-x", 1000, whole},
      {"bytes=+-5", 1000, whole},
      {"bytes=++1-5", 1000, whole},
      {"bytes=-", 1000, whole},
      {"bytes=5", 1000, whole},
      {"bytes=18446744073709551616-", 1000, whole},  // overflow
      {"items=0-9", 1000, whole},
      {"Bytes=0-9", 1000, whole},
      {"", 1000, whole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_range(c.range, c.size), c.choice) << c.range.value_or("(none)") << " of " << c.size;
  }
}

TEST(UsableRangeHeaderTest, OnlyVisibleAsciiAndTabsCount) {
  EXPECT_EQ(usable_range_header(std::nullopt), std::nullopt);
  EXPECT_EQ(usable_range_header("bytes=0-9"), "bytes=0-9");
  EXPECT_EQ(usable_range_header("\tbytes=0-9 ~"), "\tbytes=0-9 ~");
  EXPECT_EQ(usable_range_header("bytes=0-9\r"), std::nullopt);
  EXPECT_EQ(usable_range_header("bytes=0-9\x7F"), std::nullopt);
  // The escape takes exactly four digits, so the 0 after it is the range's start; the no-break
  // space itself becomes bytes above 0x7E.
  EXPECT_EQ(usable_range_header("bytes=\u00A00-9"), std::nullopt);
  // Such a value is then no range: the whole file.
  EXPECT_EQ(choose_range(usable_range_header("bytes=\u00A00-9"), 1000), RangeChoice(WholeFile{}));
}

}  // namespace
}  // namespace tarnwick::core::attachment_scheme
