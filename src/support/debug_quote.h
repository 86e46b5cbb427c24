// Debug-quoting: a text in double quotes with backslash escapes, the form
// messages use when they show a value verbatim.
//
// Escapes: \" and \\; \t, \r, \n and \0 by name; every other control
// character (U+0001-U+001F, U+007F-U+009F) as \u{hex} in lowercase without
// leading zeros (U+001B is \u{1b}); every other character as itself. Bytes
// that are not UTF-8 are shown as \x{hex} pairs (\xff).
#ifndef TARNWICK_SUPPORT_DEBUG_QUOTE_H_
#define TARNWICK_SUPPORT_DEBUG_QUOTE_H_

#include <string>
#include <string_view>

namespace tarnwick::support {

std::string debug_quoted(std::string_view text);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_DEBUG_QUOTE_H_
