// Block-style writing of values read by the YAML reader, and `expanded`,
// which rewrites an inline flow value ({..} or [..]) as block lines so that
// the editors can reach inside it.
#ifndef TARNWICK_CORE_YAML_BLOCK_VALUE_H_
#define TARNWICK_CORE_YAML_BLOCK_VALUE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "core/yaml/reader.h"

namespace tarnwick::core::yaml {

// `key` (written unchanged) holding `value` at `indent` spaces, in block
// style: scalars on the key line (encoded_value), "[]" and "{}" for empty
// collections, sequences as "- item" lines two spaces deeper, mappings as
// entries two spaces deeper with their keys through encode_scalar. Nothing
// when the value holds a tagged value, a sequence inside a sequence, a
// mapping key that is not a string, a key given twice in one mapping, or is
// nested deeper than a 16-bit indentation can write.
std::optional<std::string> render_block_value(std::string_view key, const Node& value, uint16_t indent);

// The block (a key line and its lines) with an inline flow value on its
// first line rewritten in block style at `indent`; the lines after the
// first line follow unchanged. A block whose inline value does not start
// with "{" or "[" is returned as it is.
//
// A flow value that cannot be read on its own line (one continued on the
// following lines) or written back in block style ({1: a}, {a: 1, a: 2},
// [[a]]) is refused, so that no value is dropped: parse_failed,
// recoverable, naming the key.
Result<std::string> expanded(std::string_view block, std::string_view key, uint16_t indent);

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_BLOCK_VALUE_H_
