/*
 * Runs one table of texts through parse_unsigned_decimal, the accepted forms first, then the
 * refused ones.
 */
#include "support/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick::support {
namespace {

TEST(DecimalTest, ReadsDigitsWithOneOptionalPlusWithinSixtyFourBits) {
  struct Case {
    std::string text;
    // Empty where the text must be refused, which keeps a refusal apart from a parsed 0.
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"0007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"+018446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // one past the largest
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"0x1f", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE is not an ASCII digit
  };
  // Comparing the optionals checks both whether there is a number and which one; the text is
  // printed to tell the rows apart.
  for (const Case& c : cases) EXPECT_EQ(parse_unsigned_decimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tarnwick::support
