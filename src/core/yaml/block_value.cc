/*
 * Writes parsed YAML values as block lines, and uses that to open up a flow value written on a
 * key's line. The value is cut from the line, parsed on its own and rendered, with the renderer
 * calling itself for the entries of a mapping. A part that cannot be written makes the whole
 * rendering fail, which the caller turns into an error, so no half-written block comes out.
 */
#include "core/yaml/block_value.h"

#include <algorithm>
#include <vector>

#include "core/yaml/nested_mapping.h"
#include "core/yaml/scalar.h"

namespace tarnwick::core::yaml {
namespace {

// A mapping key counts as a string when it resolves to one; a tag is looked
// through.
std::optional<std::string> string_key(const Node& key) {
  if (!key.is_scalar()) return std::nullopt;
  // A plain 1 resolves to another type, so {1: a} is refused.
  if (resolve(key).type != ScalarType::kString) return std::nullopt;
  return key.value;
}

}  // namespace

std::optional<std::string> render_block_value(std::string_view key, const Node& value, uint16_t indent) {
  // Refused rather than written without its tag.
  if (value.is_tagged()) return std::nullopt;
  std::string head = std::string(indent, ' ') + std::string(key) + ":";
  if (value.is_scalar()) {
    std::optional<std::string> text = encoded_value(value);
    if (!text) return std::nullopt;
    return head + " " + *text + "\n";
  }
  // 65533 still passes and gives 65535, while 65534 would wrap round to 0.
  if (indent > UINT16_MAX - 2) return std::nullopt;
  const uint16_t deeper = static_cast<uint16_t>(indent + 2);
  if (value.is_sequence()) {
    if (value.items.empty()) return head + " []\n";
    std::string out = head + "\n";
    for (const Node& item : value.items) {
      std::optional<std::string> text = encoded_value(item);
      if (!text) return std::nullopt;
      out += std::string(deeper, ' ') + "- " + *text + "\n";
    }
    return out;
  }
  if (value.entries.empty()) return head + " {}\n";
  std::string out = head + "\n";
  std::vector<std::string> seen;
  for (const MapEntry& entry : value.entries) {
    std::optional<std::string> entry_key = string_key(entry.key);
    if (!entry_key) return std::nullopt;
    // {a: 1, a: 2} stops at the second a.
    if (std::find(seen.begin(), seen.end(), *entry_key) != seen.end()) return std::nullopt;
    seen.push_back(*entry_key);
    // The key is encoded here because the call writes it unchanged. At indent 0, m holding {a: {b:
    // 1}} gives "m:", "  a:" and "    b: 1".
    std::optional<std::string> lines = render_block_value(encode_scalar(*entry_key), entry.value, deeper);
    if (!lines) return std::nullopt;
    out += *lines;
  }
  return out;
}

Result<std::string> expanded(std::string_view block, std::string_view key, uint16_t indent) {
  std::string_view value = header_value(block);
  if (value.empty() || (!value.starts_with('{') && !value.starts_with('['))) return std::string(block);
  size_t end = block.find('\n');
  // Without a newline, npos + 1 would wrap to 0 and repeat the whole block after the new lines.
  std::string_view rest = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
  ReadResult<Node> doc = parse_document(value);
  if (doc.ok()) {
    if (std::optional<std::string> lines = render_block_value(key, *doc, indent)) return *lines + std::string(rest);
  }
  return AppError::parse_failed("The value of `" + std::string(key) +
                                "` is written in a flow style that Tarnwick cannot edit without losing part of it. "
                                "Write it as one entry per line and try again.")
      .with_context("key", std::string(key));
}

}  // namespace tarnwick::core::yaml
