#include "core/project/duration.h"

namespace tarnwick::core::project {

std::optional<char> parse_duration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  char unit = text.back();
  if (unit != 'd' && unit != 'h' && unit != 'm' && unit != 'w') return std::nullopt;
  std::string_view amount = text.substr(0, text.size() - 1);
  if (amount.front() == '.' || amount.back() == '.') return std::nullopt;
  bool seen_point = false;
  bool non_zero = false;
  for (char c : amount) {
    if (c == '.') {
      if (seen_point) return std::nullopt;
      seen_point = true;
    } else if (c >= '0' && c <= '9') {
      // A decimal number is above zero exactly when one of its digits is not
      // zero, so no conversion (and no overflow) is needed for any length.
      if (c != '0') non_zero = true;
    } else {
      return std::nullopt;
    }
  }
  if (!non_zero) return std::nullopt;
  return unit;
}

}  // namespace tarnwick::core::project
