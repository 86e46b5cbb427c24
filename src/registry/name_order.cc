#include "registry/name_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tarnwick::registry {

std::string lower_cased(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::strong_ordering as_drawn(std::string_view first, std::string_view second) {
  const std::string a = lower_cased(first);
  const std::string b = lower_cased(second);
  // std::string_view compares as unsigned bytes (char_traits<char>::compare
  // is memcmp), which is the byte order wanted here.
  if (const int c = std::string_view(a).compare(b); c != 0)
    return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  const int swapped = second.compare(first);
  if (swapped == 0) return std::strong_ordering::equal;
  return swapped < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
}

}  // namespace tarnwick::registry
