// One block's value seen as a mapping one level down, and the small line
// readers shared by the block editors: header_value and child_key.
//
// A NestedMapping is parsed from one block text (a key line and every line
// under it) and gives that text back when rendered unchanged. Pure text
// functions; nothing here fails.
#ifndef TARNWICK_CORE_YAML_NESTED_MAPPING_H_
#define TARNWICK_CORE_YAML_NESTED_MAPPING_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::core::yaml {

// The inline value of the text's first line: the trimmed part after its
// first ":". Empty when there is no ":" or when what follows is a comment.
std::string_view header_value(std::string_view text);

// The key of one line: the text before its first ":", trimmed. A key
// starting with a quote is unquoted by the YAML reader when it reads as one
// string; otherwise the raw text is the key. Empty when there is no ":".
std::string child_key(std::string_view line);

struct NestedMapping {
  struct Child {
    std::string key;
    std::string text;  // its key line and every line up to the next child
  };

  std::string header;  // the first line, as stored
  std::string key;     // child_key(header)
  size_t header_indent = 0;
  std::string prefix;  // lines after the header and before the first child
  std::optional<size_t> child_indent;
  std::vector<Child> children;

  // Child lines: not blank, not a comment, not a list item ("- ..." or "-"),
  // a ":" after the indentation, and the indentation of the first child
  // line. Other lines go with the child above them, or into prefix.
  static NestedMapping parse(std::string_view text);

  // With children: the header as stored when it has no inline value, else
  // a fresh "key:" header; then prefix and the children. Without children:
  // "key: {}" and then prefix.
  std::string render() const;

  // Replaces the child's text, or appends a new child after the last one.
  // Blank and comment lines that closed the last child stay at the end,
  // after the new child.
  void set_child(std::string_view child_key, std::string text);

  // Drops every child with this key, with its lines; false when there was
  // none. Blank and comment lines that closed the last child stay at the end
  // of the block, after the child now last or, when none is left, in prefix.
  bool remove_child(std::string_view child_key);

  // The text of the first child with this key, or nullptr.
  const std::string* find(std::string_view child_key) const;
};

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_NESTED_MAPPING_H_
