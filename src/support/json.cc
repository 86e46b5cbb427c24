#include "support/json.h"

#include <algorithm>

#include "support/json_escape.h"
#include "support/utf8.h"

namespace tarnwick::support {

std::optional<Json> parse_json(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<OrderedJson> parse_ordered_json(std::string_view text) {
  OrderedJson value = OrderedJson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dump_json(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string dump_json(const OrderedJson& value, int indent) {
  return value.dump(indent, ' ', false, OrderedJson::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) {
  // Most strings are printable ASCII with nothing to escape: one look at
  // each byte, then in whole.
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
  };
  if (std::all_of(text.begin(), text.end(), plain)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && !is_valid_utf8(text)) {
    // What the library puts in place of the invalid bytes is its own.
    out += dump_json(OrderedJson(std::string(text)));
    return;
  }
  // The library writes valid UTF-8 as it is and escapes only the quote, the
  // backslash and the bytes below 0x20 (\b, \f, \n, \r, \t by name): runs
  // without one go in whole.
  out += '"';
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, start, i - start);
    append_json_escaped(out, text.substr(i, 1), ShortEscapes::kAlsoBackspaceFormFeed);
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
  out += '"';
}

void append_json(std::string& out, const OrderedJson& value) { out += dump_json(value); }

Json to_sorted(const OrderedJson& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, member] : value.items()) out[key] = to_sorted(member);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& member : value) out.push_back(to_sorted(member));
    return out;
  }
  // Scalars convert through their serialised form's value.
  switch (value.type()) {
    case OrderedJson::value_t::null:
      return nullptr;
    case OrderedJson::value_t::boolean:
      return value.get<bool>();
    case OrderedJson::value_t::string:
      return value.get<std::string>();
    case OrderedJson::value_t::number_integer:
      return value.get<int64_t>();
    case OrderedJson::value_t::number_unsigned:
      return value.get<uint64_t>();
    case OrderedJson::value_t::number_float:
      return value.get<double>();
    case OrderedJson::value_t::binary:
      return Json::binary(value.get_binary());
    default:
      return nullptr;
  }
}

std::string_view json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a floating point number";
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    default:
      return "a value";
  }
}

}  // namespace tarnwick::support
