// Where bytes stop being UTF-8, worded for a user-facing message.
#ifndef TARNWICK_SUPPORT_UTF8_ERROR_H_
#define TARNWICK_SUPPORT_UTF8_ERROR_H_

#include <string>
#include <string_view>

namespace tarnwick::support {

// The first invalid sequence of `bytes`, as a strict UTF-8 decoder reports
// it: "invalid utf-8 sequence of {n} bytes from index {i}", where n (1 to 3)
// is how many bytes form the start of a sequence that cannot be completed,
// or "incomplete utf-8 byte sequence from index {i}" when the bytes end in
// the middle of a sequence that was well formed so far. Empty for valid UTF-8.
std::string describe_invalid_utf8(std::string_view bytes);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_UTF8_ERROR_H_
