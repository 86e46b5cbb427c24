// The escapes of a JSON string body, shared by the writers that build such a
// string by hand (the YAML double-quoted form, the command line's last-resort
// error line) rather than through the JSON library.
#ifndef TARNWICK_SUPPORT_JSON_ESCAPE_H_
#define TARNWICK_SUPPORT_JSON_ESCAPE_H_

#include <string>
#include <string_view>

namespace tarnwick::support {

// Whether backspace and form feed get their short escapes (\b, \f) or the
// \u00XX form every other control character gets.
enum class ShortEscapes { kNewlineReturnTab, kAlsoBackspaceFormFeed };

// Appends `text` to `out` without the surrounding quotes: \" and \\; \n, \r
// and \t (and \b, \f when asked) by name; every other byte below 0x20 as
// \u00XX in lowercase hex; every other byte as it is, so UTF-8 (and bytes
// that are not UTF-8) pass through unchanged.
void append_json_escaped(std::string& out, std::string_view text, ShortEscapes short_escapes);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_JSON_ESCAPE_H_
