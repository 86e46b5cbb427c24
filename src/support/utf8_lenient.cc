#include "support/utf8_lenient.h"

#include <optional>

#include "support/utf8.h"

namespace tarnwick::support {

bool contains_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> c = decode_at(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (is_white_space(*c)) return true;
  }
  return false;
}

bool contains_control(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> c = decode_at(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (is_control(*c)) return true;
  }
  return false;
}

size_t lenient_scalar_count(std::string_view text) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!decode_at(text, pos)) ++pos;
    ++count;
  }
  return count;
}

}  // namespace tarnwick::support
