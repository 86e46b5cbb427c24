/*
 * Checks parsed JSON values against a wanted type and returns either the typed value or a refusal
 * text. Readers test the value's kind before extracting it, and build refusals through the
 * JsonReadError factories, which rely on helpers such as describe_json and expected_one_of for
 * wording. read_record matches object members or array slots to a table of fields and lets the
 * field's own reader store the value. It writes to the caller's targets as it goes, so a refusal
 * halfway leaves earlier targets changed.
 */
#include "support/json_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/debug_quote.h"

namespace tarnwick::support {
namespace {

std::string backquoted(std::string_view text) {
  std::string out = "`";
  out.append(text);
  out += '`';
  return out;
}

// Shortest digits that read back as the same double, laid out the way the
// refusals show floating point numbers: plain decimals up to 16 integer
// digits (always with a fraction, "5.0"), down to 0.0001, and otherwise
// d.ddde±x with no plus sign and no leading zeros in the exponent.
std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out;
  // signbit is used because -0.0 does not compare below zero yet must print as "-0.0".
  if (std::signbit(v)) out += '-';
  if (v == 0) return out + "0.0";

  char buf[64];
  // Without a precision argument to_chars gives the shortest digits that round-trip, so 123.456
  // becomes "1.23456e+02".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  if (ec != std::errc()) return out + "0.0";
  std::string_view text(buf, static_cast<size_t>(end - buf));
  const size_t e_pos = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e_pos + 1);
  // from_chars does not accept a leading plus; left in place, the parse would fail and exponent
  // would stay 0.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= v < 10^kk
  // Zero or more means that many zeros follow the digits; negative means that many decimal places.
  // 123.456 has digits 123456, exponent 2 and length 6, so kk is 3 and k is -3.
  const int k = kk - length;
  if (k >= 0 && kk <= 16) {
    // 1e15 has digits "1", kk 16 and k 15, giving a one, fifteen zeros and ".0". 1e16 has kk 17
    // and takes the exponent form.
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<size_t>(kk));
    out += '.';
    out.append(digits, static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.0001 has digits "1" and kk -3, so three zeros go between the point and the digit.
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    // 2.5e-10 has digits "25" and kk -9, giving "2", ".5" and "e-10"; a single digit gets no
    // point.
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string integer_text(const Json& value) {
  // 18446744073709551615 read as int64_t would print as -1, so unsigned storage needs its own
  // read.
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  return std::to_string(value.get<int64_t>());
}

}  // namespace

JsonReadError JsonReadError::missing_field(std::string_view key) {
  return JsonReadError("missing field " + backquoted(key));
}

JsonReadError JsonReadError::unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  // An empty list is handled here because expected_one_of would return a bare "one of " for it.
  if (expected.empty()) return JsonReadError("unknown field " + backquoted(key) + ", there are no fields");
  return JsonReadError("unknown field " + backquoted(key) + ", expected " + expected_one_of(expected));
}

JsonReadError JsonReadError::unknown_field(std::string_view key) {
  return JsonReadError("unknown field " + backquoted(key));
}

JsonReadError JsonReadError::unknown_variant(std::string_view value, std::span<const std::string_view> expected) {
  if (expected.empty()) return JsonReadError("unknown variant " + backquoted(value) + ", there are no variants");
  return JsonReadError("unknown variant " + backquoted(value) + ", expected " + expected_one_of(expected));
}

JsonReadError JsonReadError::invalid_type(const Json& found, std::string_view expected) {
  std::string message = "invalid type: " + describe_json(found) + ", expected ";
  message.append(expected);
  return JsonReadError(std::move(message));
}

JsonReadError JsonReadError::invalid_value(std::string_view found, std::string_view expected) {
  std::string message = "invalid value: ";
  message.append(found);
  message += ", expected ";
  message.append(expected);
  return JsonReadError(std::move(message));
}

JsonReadError JsonReadError::invalid_length(size_t length, std::string_view expected) {
  std::string message = "invalid length " + std::to_string(length) + ", expected ";
  message.append(expected);
  return JsonReadError(std::move(message));
}

JsonReadError JsonReadError::duplicate_field(std::string_view key) {
  return JsonReadError("duplicate field " + backquoted(key));
}

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer " + backquoted(integer_text(value));
    case Json::value_t::number_float:
      return "floating point " + backquoted(format_float(value.get<double>()));
    case Json::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string expected_one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return backquoted(names[0]);
  if (names.size() == 2) return backquoted(names[0]) + " or " + backquoted(names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += backquoted(names[i]);
  }
  return out;
}

std::string expected_struct(std::string_view name) {
  std::string out = "struct ";
  out.append(name);
  return out;
}

std::string expected_struct_elements(std::string_view name, size_t count) {
  return expected_struct(name) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

JsonRead<std::string> read_string(const Json& value) {
  if (!value.is_string()) return JsonReadError::invalid_type(value, "a string");
  return value.get<std::string>();
}

JsonRead<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return JsonReadError::invalid_type(value, "a boolean");
  return value.get<bool>();
}

namespace {

// An integer no greater than max; "-0" is parsed as a signed zero and counts.
JsonRead<uint64_t> read_unsigned(const Json& value, uint64_t max, std::string_view expected) {
  // True for signed and unsigned storage but not for floats, so 5.0 is refused by type even though
  // it is whole.
  if (!value.is_number_integer()) return JsonReadError::invalid_type(value, expected);
  // An unsigned value is compared with max, a signed one with zero. Refusing -1 here keeps the
  // cast in the return below from wrapping it to a huge number.
  if (value.is_number_unsigned() ? value.get<uint64_t>() > max : value.get<int64_t>() < 0) {
    return JsonReadError::invalid_value("integer " + backquoted(integer_text(value)), expected);
  }
  return value.is_number_unsigned() ? value.get<uint64_t>() : static_cast<uint64_t>(value.get<int64_t>());
}

}  // namespace

JsonRead<uint64_t> read_u64(const Json& value) {
  return read_unsigned(value, std::numeric_limits<uint64_t>::max(), "u64");
}

JsonRead<uint32_t> read_u32(const Json& value) {
  auto n = read_unsigned(value, std::numeric_limits<uint32_t>::max(), "u32");
  if (!n.ok()) return std::move(n).error();
  return static_cast<uint32_t>(*n);
}

JsonRead<uint16_t> read_u16(const Json& value) {
  auto n = read_unsigned(value, std::numeric_limits<uint16_t>::max(), "u16");
  if (!n.ok()) return std::move(n).error();
  return static_cast<uint16_t>(*n);
}

JsonRead<double> read_f64(const Json& value) {
  // Integers pass too and are converted; beyond 2^53 the result may be rounded.
  if (!value.is_number()) return JsonReadError::invalid_type(value, "f64");
  return value.get<double>();
}

JsonRead<size_t> read_word(const Json& value, std::span<const std::string_view> words) {
  auto find = [&](const std::string& text) -> JsonRead<size_t> {
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == text) return i;
    }
    return JsonReadError::unknown_variant(text, words);
  };
  if (value.is_string()) return find(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // Also catches the empty object, which keeps begin() below from being the end.
    if (value.size() != 1) return JsonReadError::invalid_value("map", "map with a single key");
    const auto member = value.items().begin();
    auto index = find(member.key());
    if (!index.ok()) return index;
    // A word names no content: its only value is null.
    if (!member.value().is_null()) return JsonReadError::invalid_type(member.value(), "unit");
    return index;
  }
  return JsonReadError::invalid_type(value, "string or map");
}

JsonRead<void> read_record(const Json& value, const JsonRecordShape& shape, std::span<const JsonField> fields) {
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& member : value.items()) {
      const std::string& key = member.key();
      // fields.size() stands for no match. The break in the alias loop leaves only that inner
      // loop; the index test in the outer condition then ends the search.
      size_t index = fields.size();
      for (size_t i = 0; i < fields.size() && index == fields.size(); ++i) {
        if (fields[i].name == key) {
          index = i;
          break;
        }
        for (std::string_view alias : fields[i].aliases) {
          if (alias == key) {
            index = i;
            break;
          }
        }
      }
      if (index == fields.size()) {
        switch (shape.unknown_keys) {
          case UnknownKeys::kSkip:
            // Goes on to the next member, not just out of the switch.
            continue;
          case UnknownKeys::kRefuseUnlisted:
            return JsonReadError::unknown_field(key);
          case UnknownKeys::kRefuse: {
            std::vector<std::string_view> names;
            names.reserve(fields.size());
            for (const JsonField& field : fields) names.push_back(field.name);
            return JsonReadError::unknown_field(key, names);
          }
        }
      }
      // A parsed object holds a key once, so a repeat means two names of one field. The refusal
      // shows the main name, and the value stored under the first name stays in the target.
      if (seen[index]) return JsonReadError::duplicate_field(fields[index].name);
      seen[index] = true;
      JsonRead<void> read = fields[index].read(member.value());
      if (!read.ok()) return read;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      // kOptional and kDefaulted behave alike here; they differ only in the array form.
      if (!seen[i] && fields[i].presence == Presence::kRequired) return JsonReadError::missing_field(fields[i].name);
    }
    return {};
  }
  if (value.is_array() && shape.accepts_array) {
    const size_t length = value.size();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i < length) {
        JsonRead<void> read = fields[i].read(value[i]);
        if (!read.ok()) return read;
      } else if (fields[i].presence != Presence::kDefaulted) {
        // With fields kRequired, kOptional, kDefaulted in that order, two elements are enough and
        // one is not.
        return JsonReadError::invalid_length(length, expected_struct_elements(shape.name, fields.size()));
      }
    }
    // Judged after the elements were read, so a bad element is reported ahead of a surplus one.
    if (length > fields.size()) return JsonReadError::invalid_length(length, kFewerElements);
    return {};
  }
  // Also reached by an array when accepts_array is false.
  return JsonReadError::invalid_type(value, expected_struct(shape.name));
}

}  // namespace tarnwick::support
