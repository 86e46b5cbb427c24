// trim by Unicode White_Space, without decoding a line whose ends are ASCII:
// the readers of a ticket trim every line of a file, nearly all plain ASCII.
#ifndef TARNWICK_SUPPORT_TRIM_QUICKLY_H_
#define TARNWICK_SUPPORT_TRIM_QUICKLY_H_

#include <string_view>

#include "support/utf8.h"

namespace tarnwick::support {

// The same view as trim(text). Every White_Space character outside ASCII
// takes more than one byte, so once the ASCII white space is gone from both
// ends, ends that are ASCII bytes are the trimmed ends; otherwise trim
// decides.
inline std::string_view trim_quickly(std::string_view text) {
  auto ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && ascii_space(text[begin])) ++begin;
  while (end > begin && ascii_space(text[end - 1])) --end;
  if (begin == end || static_cast<unsigned char>(text[begin]) >= 0x80 ||
      static_cast<unsigned char>(text[end - 1]) >= 0x80) {
    return trim(text);
  }
  return text.substr(begin, end - begin);
}

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_TRIM_QUICKLY_H_
