/*
 * Builds the quoted text in one pass: a decoded character is replaced by its escape or copied from
 * the input, and a byte that does not decode is shown in hex.
 */
#include "support/debug_quote.h"

#include <cstdio>

#include "support/utf8.h"

namespace tarnwick::support {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    auto c = decode_at(text, pos);
    // Only the byte at start is shown and the walk resumes right after it, wherever decode_at left
    // pos, so the loop moves on.
    if (!c) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[start]));
      out += buf;
      pos = start + 1;
      continue;
    }
    switch (*c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (is_control(*c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(*c));
          out += buf;
        } else {
          // The input's own bytes from start to pos, so nothing is encoded again.
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace tarnwick::support
