// Scans of a text that may still hold bytes that are not UTF-8 (a value
// checked before the file as a whole is refused for them): such a byte is
// stepped over as one unit of its own, never white space.
#ifndef TARNWICK_SUPPORT_UTF8_LENIENT_H_
#define TARNWICK_SUPPORT_UTF8_LENIENT_H_

#include <cstddef>
#include <string_view>

namespace tarnwick::support {

// Whether any scalar value of `text` has the Unicode White_Space property.
bool contains_white_space(std::string_view text);

// Whether any scalar value of `text` is a control character (is_control).
bool contains_control(std::string_view text);

// The scalar values of `text`, a byte that is not part of valid UTF-8
// counting as one (scalar_count is meant for valid text only).
size_t lenient_scalar_count(std::string_view text);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_UTF8_LENIENT_H_
