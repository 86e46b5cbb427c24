// Character tests and case mapping that look at ASCII only, whatever the
// locale: file names, media types and ticket keys are compared byte by byte.
#ifndef TARNWICK_SUPPORT_ASCII_H_
#define TARNWICK_SUPPORT_ASCII_H_

namespace tarnwick::support {

constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_letter(char c) { return is_ascii_upper(c) || (c >= 'a' && c <= 'z'); }
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_ASCII_H_
