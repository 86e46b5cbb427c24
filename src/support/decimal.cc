/*
 * Builds the number digit by digit and gives up at the first byte that cannot continue it.
 */
#include "support/decimal.h"

#include <limits>

namespace tarnwick::support {

std::optional<uint64_t> parse_unsigned_decimal(std::string_view text) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap: at 1844674407370955161 a 5
    // meets the bound exactly and passes, while a 6 lowers it by one and fails.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace tarnwick::support
