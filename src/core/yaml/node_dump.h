// A node tree written out field by field, every field the reader fills
// included, so two trees compare as text and a test shows where they part.
#ifndef TARNWICK_CORE_YAML_NODE_DUMP_H_
#define TARNWICK_CORE_YAML_NODE_DUMP_H_

#include <string>

#include "core/yaml/reader.h"
#include "support/debug_quote.h"

namespace tarnwick::core::yaml {

inline void dump_node(const Node& node, size_t depth, std::string& out) {
  out.append(depth * 2, ' ');
  out += "kind=" + std::to_string(static_cast<int>(node.kind)) + " line=" + std::to_string(node.line) +
         " tag=" + support::debug_quoted(node.tag) + " style=" + std::to_string(static_cast<int>(node.style)) +
         " flow=" + (node.flow ? "1" : "0") + " value=" + support::debug_quoted(node.value) +
         " raw=" + support::debug_quoted(node.raw) + "\n";
  for (const Node& item : node.items) dump_node(item, depth + 1, out);
  for (const MapEntry& entry : node.entries) {
    dump_node(entry.key, depth + 1, out);
    dump_node(entry.value, depth + 2, out);
  }
}

inline std::string dump_node(const Node& node) {
  std::string out;
  dump_node(node, 0, out);
  return out;
}

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_NODE_DUMP_H_
