/*
 * Turns text, parsed nodes and doubles into YAML scalar text. Quoting hangs on needs_quotes, which
 * first checks the shape of the text and then asks resolve_plain what the plain form would be read
 * as. encoded_value chooses by resolved type and sends strings through encode_scalar, so they
 * follow the same quoting rule. No state is kept between calls.
 */
#include "core/yaml/scalar.h"

#include <array>
#include <charconv>
#include <cmath>

#include "support/json_escape.h"
#include "support/utf8.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Applied to the first character alone, whatever follows it: -dash and -7 get quotes, while yes!
// stays plain.
bool is_indicator(char32_t c) {
  switch (c) {
    case '!':
    case '"':
    case '#':
    case '%':
    case '&':
    case '\'':
    case '*':
    case ',':
    case '-':
    case ':':
    case '>':
    case '?':
    case '@':
    case '[':
    case ']':
    case '`':
    case '{':
    case '|':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

constexpr std::array<std::string_view, 22> kReservedWords = {
    "true", "True", "TRUE", "false", "False", "FALSE", "null", "Null", "NULL", "~",   "yes",
    "Yes",  "YES",  "no",   "No",    "NO",    "on",    "On",   "ON",   "off",  "Off", "OFF"};

// Lowers only a, so b must already be in lower case: ("INF", "inf") matches, ("inf", "INF") does
// not.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A signed 64-bit decimal integer, or a decimal float, or inf/infinity/nan
// in any casing with an optional sign, or a core-schema .inf/.nan form.
bool reads_as_number(std::string_view text) {
  Resolved r = resolve_plain(text);
  if (r.type == ScalarType::kInt || r.type == ScalarType::kFloat) return true;
  std::string_view body = text;
  if (body.starts_with('+') || body.starts_with('-')) body.remove_prefix(1);
  return equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity") ||
         equals_ignoring_ascii_case(body, "nan") || equals_ignoring_ascii_case(body, ".nan");
}

bool needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  size_t pos = 0;
  // Decoded as a code point because white space such as U+00A0 takes more than one byte. Empty
  // text must have returned by now, since back() below needs a character.
  std::optional<char32_t> first = support::decode_at(text, pos);
  if (first && (support::is_white_space(*first) || is_indicator(*first))) return true;
  if (support::trim_end(text).size() != text.size() || text.back() == ':') return true;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return true;
  if (support::contains_control(text)) return true;
  for (std::string_view word : kReservedWords) {
    if (text == word) return true;
  }
  return is_sexagesimal(text) || reads_as_number(text);
}

}  // namespace

bool is_sexagesimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == 0 || i == text.size()) return false;
  while (i < text.size()) {
    // Each turn takes a colon and two digits: 12:30:45 moves i from 2 to 5 to 8, the end. In 1:300
    // a third digit stands where a colon is due.
    if (text[i] != ':' || i + 2 >= text.size() || !is_digit(text[i + 1]) || !is_digit(text[i + 2])) return false;
    i += 3;
  }
  return true;
}

std::string encode_scalar(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  std::string out = "\"";
  support::append_json_escaped(out, text, support::ShortEscapes::kAlsoBackspaceFormFeed);
  out += '"';
  return out;
}

std::optional<std::string> encoded_value(const Node& node) {
  if (!node.is_scalar() || node.is_tagged()) return std::nullopt;
  switch (resolve(node).type) {
    case ScalarType::kNull:
      return std::string("null");
    case ScalarType::kString:
      // Quotes are decided afresh from the text, not from the style in the source: 'x: y' comes
      // out as "x: y".
      return encode_scalar(node.value);
    default:
      // Booleans and numbers are written as the reader writes them.
      return resolved_text(node);
  }
}

std::string plain_number(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value < 0 ? "-.inf" : ".inf";
  // The shortest fixed form of a finite double stays below 330 characters, even for tiny values
  // with their long run of zeros, so 400 are enough.
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

}  // namespace tarnwick::core::yaml
