#include "core/project/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tarnwick::core::project {

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation of the largest double needs 309 digits plus a sign; the
  // shortest round-trip form never has more fractional digits than that.
  std::array<char, 512> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer.data(), end);
}

}  // namespace tarnwick::core::project
