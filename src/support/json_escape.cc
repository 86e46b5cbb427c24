#include "support/json_escape.h"

namespace tarnwick::support {

void append_json_escaped(std::string& out, std::string_view text, ShortEscapes short_escapes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool name_backspace_form_feed = short_escapes == ShortEscapes::kAlsoBackspaceFormFeed;
  for (const char ch : text) {
    // Unsigned, because where char is signed a byte such as 0xC3 would be negative and pass for a
    // control character below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        if (!name_backspace_form_feed) break;
        out += "\\b";
        continue;
      case '\f':
        if (!name_backspace_form_feed) break;
        out += "\\f";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += "\\u00";
      // High half first: 0x1b gives 1, then b.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

}  // namespace tarnwick::support
