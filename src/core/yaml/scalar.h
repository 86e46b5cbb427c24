// Writing scalars in the YAML subset: the one scalar writer of the system
// and the small number rules it shares with the reader.
#ifndef TARNWICK_CORE_YAML_SCALAR_H_
#define TARNWICK_CORE_YAML_SCALAR_H_

#include <optional>
#include <string>
#include <string_view>

#include "core/yaml/reader.h"

namespace tarnwick::core::yaml {

// One or more ASCII digits, then one or more groups of ":" and exactly two
// digits: 1:30, 12:30:45, 190:20:30. Some YAML readers take these as base-60
// numbers, so the writer quotes them.
bool is_sexagesimal(std::string_view text);

// The text as a YAML scalar: plain when a YAML reader reads the plain form
// back as the same string, else double-quoted with JSON string escapes
// (\" \\ \b \f \n \r \t, \u00xx for the other characters below 32). Quoted:
// the empty text; a first character that is white space or an indicator
// (! " # % & ' * , - : > ? @ [ ] ` { | } ~); a last character that is white
// space or ":"; ": " or " #" inside; a control character (U+0000-U+001F,
// U+007F-U+009F); the words true/false/null/yes/no/on/off in their three
// casings and ~; sexagesimal forms; decimal integers and floats; inf,
// infinity and nan in any casing with an optional sign, and the core
// schema's .inf/.nan forms (which the reader resolves as numbers). U+007F
// and every non-ASCII character are written unchanged inside the quotes.
std::string encode_scalar(std::string_view text);

// A value read by the YAML reader written back as one scalar: null -> "null",
// a boolean -> "true"/"false", a number -> number_text, a string ->
// encode_scalar; nothing for a sequence, a mapping or a tagged value.
std::optional<std::string> encoded_value(const Node& node);

// A number in plain decimal notation: the shortest text that reads back as
// the same number, without exponent, without a fractional part when whole
// (3, 2.5, -0.125). Infinities and NaN as .inf, -.inf and .nan.
std::string plain_number(double value);

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_SCALAR_H_
