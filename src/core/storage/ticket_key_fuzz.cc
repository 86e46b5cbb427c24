// Feeds three keys cut from the input (at NUL bytes) to compare_keys and
// checks that it is a total order on them, and that the key grammar and the
// numbering agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/storage/ticket_key.h"

namespace {

using tarnwick::core::storage::compare_keys;

void check(bool condition) {
  if (!condition) std::abort();
}

int sign(std::strong_ordering order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view keys[3];
  std::string_view rest = input;
  for (auto& key : keys) {
    const size_t cut = rest.find('\0');
    key = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }

  for (const auto& a : keys) {
    check(compare_keys(a, a) == 0);
    for (const auto& b : keys) {
      // Antisymmetric, and equal only for equal texts.
      check(sign(compare_keys(a, b)) == -sign(compare_keys(b, a)));
      check((compare_keys(a, b) == 0) == (a == b));
      for (const auto& c : keys) {
        // Transitive.
        if (compare_keys(a, b) <= 0 && compare_keys(b, c) <= 0) check(compare_keys(a, c) <= 0);
      }
    }
  }

  // Every key of the grammar has the number it spells, under its own prefix.
  const std::string_view key = keys[0];
  if (tarnwick::core::storage::valid_ticket_key(key)) {
    const std::string_view prefix = key.substr(0, key.find('-'));
    const auto number = tarnwick::core::storage::next_sequence_of(key, prefix);
    std::string_view digits = key.substr(prefix.size() + 1);
    if (digits.back() >= 'a' && digits.back() <= 'z') digits.remove_suffix(1);
    if (digits.size() < 20) check(number.has_value() && std::to_string(*number) == digits);
  }
  return 0;
}
