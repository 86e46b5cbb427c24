#include "support/utf8_lenient.h"

#include <optional>

#include "support/utf8.h"

namespace tarnwick::support {
namespace {

// Whether `test` holds for any scalar value of `text`; a byte that is not
// UTF-8 is stepped over untested.
bool any_scalar(std::string_view text, bool (*test)(char32_t)) {
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> c = decode_at(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (test(*c)) return true;
  }
  return false;
}

}  // namespace

bool contains_white_space(std::string_view text) { return any_scalar(text, is_white_space); }

bool contains_control(std::string_view text) { return any_scalar(text, is_control); }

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
