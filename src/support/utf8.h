// UTF-8 validation, decoding and encoding, and the Unicode White_Space set.
#ifndef TARNWICK_SUPPORT_UTF8_H_
#define TARNWICK_SUPPORT_UTF8_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::support {

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string to_utf8_lossy(std::string_view bytes);

// Decodes the scalar value at text[pos]; on success advances pos. Returns
// nothing (and leaves pos) on an invalid sequence.
std::optional<char32_t> decode_at(std::string_view text, size_t& pos);
// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);
// Number of scalar values of a valid UTF-8 text.
size_t scalar_count(std::string_view text);

// The Unicode White_Space property: 9-13, space, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);
// Control characters: U+0000-U+001F and U+007F-U+009F.
inline bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Strips White_Space from the ends. Bytes that are not valid UTF-8 are never
// stripped.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
inline bool is_blank(std::string_view text) { return trim(text).empty(); }

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_UTF8_H_
