// Whole numbers written in ASCII decimal, as outside texts spell them: the
// positions of a byte range a request asks for, the number in a ticket key.
// Pure; any thread.
#ifndef TARNWICK_SUPPORT_DECIMAL_H_
#define TARNWICK_SUPPORT_DECIMAL_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::support {

// At most one leading "+", then one or more ASCII digits (leading zeros
// allowed), fitting in 64 bits; nothing for any other text, a sign alone,
// white space or a number past 2^64 - 1.
std::optional<uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_DECIMAL_H_
