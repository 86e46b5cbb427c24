// A quick reader for the plain block shape the system itself writes in
// front matter and record headers: block mappings of simple keys, plain
// one-line values, nested mappings and block sequences indented below their
// key, and sequences of such mappings ("- field: status"); a value may also
// be double-quoted when it holds no escape ("true" written as a string).
//
// It builds the very Node tree parse_document builds for those texts (same
// values, raw bytes, styles and lines) without starting the general parser,
// and gives up on anything else: other quoting, flow collections, comments, blank
// lines, tabs, tags, anchors, block scalars, multi-line values, keys that are
// not simple words, a key twice in one mapping, odd indentation, bytes that
// are not plain printable UTF-8. A caller then reads the text with
// parse_document, so what a text means never depends on which reader took it.
// Every text it takes also passes validate_subset.
#ifndef TARNWICK_CORE_YAML_PLAIN_BLOCK_H_
#define TARNWICK_CORE_YAML_PLAIN_BLOCK_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/yaml/reader.h"

namespace tarnwick::core::yaml {

// One node of a text in the plain block shape, viewing the text. The nodes
// of a tree stand in one list and link by index; 0 links nothing, as the
// root stands at 0 and is no one's child.
struct PlainNode {
  NodeKind kind = NodeKind::kScalar;
  uint32_t line = 1;      // as Node::line
  std::string_view text;  // a scalar's value, its raw text inside the quotes if any; empty when omitted
  ScalarStyle style = ScalarStyle::kPlain;  // plain or double-quoted
  uint32_t first = 0;                       // a mapping's first key, a sequence's first item
  uint32_t next = 0;                        // the key or item after this one in its collection
  uint32_t value = 0;                       // a key's value

  // As Node::is_null: an omitted value, ~, null, Null or NULL.
  bool is_null() const;
};

// The document of a text in the plain block shape, read without building a
// Node tree: views into the text, which must outlive the tree.
class PlainTree {
 public:
  // Nothing when the text is outside the shape.
  static std::optional<PlainTree> read(std::string_view text);

  const PlainNode& root() const { return nodes_[0]; }
  const PlainNode& at(uint32_t index) const { return nodes_[index]; }
  // The tree parse_document gives for the text.
  Node to_node() const;

 private:
  std::vector<PlainNode> nodes_;
};

// Typed reading straight off a plain tree, for readers that take the
// common case without a StructReader and hand anything else to one. Each
// gives false where a StructReader over the same text might refuse.

// The values (node indexes) of the `keys` a mapping names, 0 for a key it
// does not name; false when the node is not a mapping. A plain tree holds no
// key twice in one mapping, and all its keys are plain untagged scalars.
bool find_plain_fields(const PlainTree& tree, uint32_t mapping, std::span<const std::string_view> keys,
                       std::span<uint32_t> found);
// A required text field: any scalar, its value (read_value into a string).
bool read_plain_text(const PlainTree& tree, uint32_t node, std::string& out);
// An optional text field: absent (0) or null leaves `out` as it was, as a
// StructReader's optional field does.
bool read_plain_optional_text(const PlainTree& tree, uint32_t node, std::optional<std::string>& out);

// The document of a text in the plain block shape, or nothing when the text
// is outside it.
std::optional<Node> read_plain_block(std::string_view text);

// read_plain_block, else parse_document: the result of parse_document.
ReadResult<Node> parse_document_quickly(std::string_view text);

// validate_subset, then read_struct: the subset's refusal comes first. A
// text in the plain block shape skips both checks, as it passes them.
std::optional<Diagnostic> read_subset_struct(std::string_view text, std::string_view name,
                                             const std::function<void(StructReader&)>& declare);

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_PLAIN_BLOCK_H_
