// A typed reader over parsed JSON values, with the system's refusal texts.
//
// Every reader of an outside record (edit and creation requests, IPC
// arguments, registry entries) goes through here so that all of them refuse
// bad input with the same words:
//
//   missing field `{}`
//   unknown field `{}`, expected {}
//   unknown variant `{}`, expected {}
//   invalid type: {found}, expected {wanted}
//   invalid value: {found}, expected {wanted}
//   invalid length {}, expected {}
//   duplicate field `{}`
//
// An object's members are taken in ascending byte order of their keys (the
// order in which a parsed Json keeps them), so when several members are wrong
// the one whose key sorts first is reported; a missing required key is
// reported only after every present member was accepted, the first such key
// in the record's table order. A record may also arrive as an array holding
// its values in table order.
//
// Readers are pure functions of the value: nothing here keeps state, throws
// or writes anything but its own output. A refusal is a text only; callers
// that need an AppError wrap it.
#ifndef TARNWICK_SUPPORT_JSON_READER_H_
#define TARNWICK_SUPPORT_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/expected.h"
#include "support/json.h"

namespace tarnwick::support {

// Why a JSON value does not read as the record asked for.
class JsonReadError {
 public:
  explicit JsonReadError(std::string message) : message_(std::move(message)) {}

  const std::string& message() const { return message_; }

  // "missing field `{key}`".
  static JsonReadError missing_field(std::string_view key);
  // "unknown field `{key}`, expected {one of ...}"; with no expected keys
  // "unknown field `{key}`, there are no fields".
  static JsonReadError unknown_field(std::string_view key, std::span<const std::string_view> expected);
  // "unknown field `{key}`": for records that list no expected keys.
  static JsonReadError unknown_field(std::string_view key);
  // "unknown variant `{value}`, expected {one of ...}"; with no variants
  // "unknown variant `{value}`, there are no variants".
  static JsonReadError unknown_variant(std::string_view value, std::span<const std::string_view> expected);
  // "invalid type: {describe_json(found)}, expected {expected}".
  static JsonReadError invalid_type(const Json& found, std::string_view expected);
  // "invalid value: {found}, expected {expected}", found already described.
  static JsonReadError invalid_value(std::string_view found, std::string_view expected);
  // "invalid length {length}, expected {expected}".
  static JsonReadError invalid_length(size_t length, std::string_view expected);
  // "duplicate field `{key}`".
  static JsonReadError duplicate_field(std::string_view key);

  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;

 private:
  std::string message_;
};

// A value, or the refusal that says why it did not read.
template <typename T>
using JsonRead = Expected<T, JsonReadError>;

// ---- Phrasing -------------------------------------------------------------

// How a refusal names the value it met: "null", "boolean `true`",
// "integer `-3`", "floating point `1.5`" (shortest round-trip digits, "5.0"
// for a whole number, "1e21" past 16 digits), "string \"Done\"" (the text
// debug-quoted), "sequence", "map".
std::string describe_json(const Json& value);

// The list of keys or words a refusal expects: "`a`" for one,
// "`a` or `b`" for two, "one of `a`, `b`, `c`" for more.
std::string expected_one_of(std::span<const std::string_view> names);

// "struct {name}": what a record is called where a value of another type
// was met.
std::string expected_struct(std::string_view name);
// "struct {name} with {count} elements" ("element" for one): what a record
// in array form is called when the array runs out too early.
std::string expected_struct_elements(std::string_view name, size_t count);
// The expected text of an array with values left over.
inline constexpr std::string_view kFewerElements = "fewer elements in array";

// ---- Values ---------------------------------------------------------------

// Expected "a string".
JsonRead<std::string> read_string(const Json& value);
// Expected "a boolean".
JsonRead<bool> read_bool(const Json& value);
// A JSON integer (no fraction, no exponent) in range. A float is a type
// error (expected "u64" / "u32" / "u16"), a negative or too large integer a value
// error.
JsonRead<uint64_t> read_u64(const Json& value);
JsonRead<uint32_t> read_u32(const Json& value);
JsonRead<uint16_t> read_u16(const Json& value);
// Any JSON number as a double (expected "f64").
JsonRead<double> read_f64(const Json& value);

// A word of a closed vocabulary: its index in `words`. A string must equal a
// word exactly ("unknown variant ..." otherwise). An object with exactly one
// member whose name is a word and whose value is null reads as that word too;
// an object of another size is refused with "invalid value: map, expected
// map with a single key", and any other kind of value with "invalid type:
// ..., expected string or map".
JsonRead<size_t> read_word(const Json& value, std::span<const std::string_view> words);

// Null reads as nothing; anything else through `reader`.
template <typename Reader>
auto read_nullable(const Json& value, Reader&& reader)
    -> JsonRead<std::optional<typename std::invoke_result_t<Reader, const Json&>::value_type>> {
  using T = typename std::invoke_result_t<Reader, const Json&>::value_type;
  if (value.is_null()) return std::optional<T>();
  auto read = std::invoke(reader, value);
  if (!read.ok()) return std::move(read).error();
  return std::optional<T>(std::move(read).value());
}

// A JSON array (expected "a sequence"), each element through `reader` in
// turn; the first element that does not read ends the reading.
template <typename Reader>
auto read_sequence(const Json& value, Reader&& reader)
    -> JsonRead<std::vector<typename std::invoke_result_t<Reader, const Json&>::value_type>> {
  using T = typename std::invoke_result_t<Reader, const Json&>::value_type;
  if (!value.is_array()) return JsonReadError::invalid_type(value, "a sequence");
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    auto read = std::invoke(reader, element);
    if (!read.ok()) return std::move(read).error();
    out.push_back(std::move(read).value());
  }
  return out;
}

// A JSON object read as a map from member name to value (expected "a map"),
// each value through `reader` in key order; the first value that does not
// read ends the reading.
template <typename Reader>
auto read_map(const Json& value, Reader&& reader)
    -> JsonRead<std::map<std::string, typename std::invoke_result_t<Reader, const Json&>::value_type>> {
  using T = typename std::invoke_result_t<Reader, const Json&>::value_type;
  if (!value.is_object()) return JsonReadError::invalid_type(value, "a map");
  std::map<std::string, T> out;
  for (const auto& member : value.items()) {
    auto read = std::invoke(reader, member.value());
    if (!read.ok()) return std::move(read).error();
    out.emplace(member.key(), std::move(read).value());
  }
  return out;
}

// ---- Records --------------------------------------------------------------

// How a record treats a key that is absent.
enum class Presence {
  // Object: "missing field `{}`". Array: the array may not end before it.
  kRequired,
  // Object: absent is fine (the target keeps its value). Array: the array
  // may not end before it all the same.
  kOptional,
  // Absent is fine in both forms: the target keeps its default.
  kDefaulted,
};

// What a record does with a key outside its table.
enum class UnknownKeys {
  kRefuse,          // "unknown field `{}`, expected one of ..."
  kRefuseUnlisted,  // "unknown field `{}`", no expected list
  kSkip,            // the member is ignored
};

// One key of a record: its name, how absence is treated, and the reader
// that stores the member's value into the caller's target.
struct JsonField {
  std::string_view name;
  Presence presence = Presence::kRequired;
  std::function<JsonRead<void>(const Json&)> read;
  // Other names the same key is also read under; a member given under two of
  // the names is refused with "duplicate field `{name}`".
  std::vector<std::string_view> aliases = {};
};

// Binds a field to a target: the member's value goes through `reader` and is
// moved into `target`. Targets must outlive the reading, and should hold
// their default (the value for absent) before it starts.
template <typename T, typename Reader>
JsonField bind_field(std::string_view name, Presence presence, T& target, Reader reader) {
  return JsonField{name, presence, [&target, reader = std::move(reader)](const Json& value) -> JsonRead<void> {
                     auto read = std::invoke(reader, value);
                     if (!read.ok()) return std::move(read).error();
                     target = std::move(read).value();
                     return {};
                   }};
}

struct JsonRecordShape {
  // The record's name as refusals show it: "struct {name}".
  std::string_view name;
  UnknownKeys unknown_keys = UnknownKeys::kRefuse;
  // Whether the array form is read; when not, an array is a type error.
  bool accepts_array = true;
};

// Reads an object or array into the record described by `fields` (in table
// order), each present member stored through its field's reader. Anything
// but an object or (when accepted) an array is refused with "invalid type:
// {found}, expected struct {name}".
JsonRead<void> read_record(const Json& value, const JsonRecordShape& shape, std::span<const JsonField> fields);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_JSON_READER_H_
