// The JSON conventions of the system, over nlohmann::json.
//
// nlohmann::json keeps object keys in byte order: readers use it, and so does
// every output whose keys are sorted (command line output, preferences).
// nlohmann::ordered_json keeps insertion order: records with a fixed member
// order are built with it. Nothing here throws.
#ifndef TARNWICK_SUPPORT_JSON_H_
#define TARNWICK_SUPPORT_JSON_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::support {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses one JSON document; nothing on a syntax error or invalid UTF-8.
std::optional<Json> parse_json(std::string_view text);
std::optional<OrderedJson> parse_ordered_json(std::string_view text);

// Serialises with the given indent (-1: compact). Invalid UTF-8 in strings is
// written as U+FFFD instead of throwing.
std::string dump_json(const Json& value, int indent = -1);
std::string dump_json(const OrderedJson& value, int indent = -1);

// For writers that build a large compact text piece by piece instead of
// building its value first: each appends exactly what dump_json writes for
// the same value, compact.
//
// `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);
// Any value (what a piece-by-piece writer leaves to the library).
void append_json(std::string& out, const OrderedJson& value);

// The same value with every object's keys sorted.
Json to_sorted(const OrderedJson& value);

// "null", "a boolean", "a string" ...: the names readers use in messages.
std::string_view json_type_name(const Json& value);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_JSON_H_
