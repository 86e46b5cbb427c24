// Mapping: the line-preserving model of a YAML subset text (ticket front
// matter, record headers, the project file) as an ordered list of blocks,
// each an optional top-level key with all its lines, and the editors that
// change one block while every other byte stays.
//
// A Mapping is a plain value; no locking, no I/O.
#ifndef TARNWICK_CORE_YAML_MAPPING_H_
#define TARNWICK_CORE_YAML_MAPPING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/error/result.h"
#include "core/yaml/leaf.h"
#include "core/yaml/reader.h"

namespace tarnwick::core::yaml {

struct Block {
  // The top-level key; only the first block of a Mapping can lack one (the
  // blank, comment and indented lines before the first key line).
  std::optional<std::string> key;
  // Whole lines with their line feeds: the key line and every line up to the
  // next top-level key line.
  std::string text;

  friend bool operator==(const Block&, const Block&) = default;
};

class Mapping {
 public:
  Mapping() = default;

  // validate_subset first, then blocks: a line starting with a space or a
  // tab, a blank line and a comment line join the block above; any other
  // line must be a top-level key line (a ":" with a non-empty key of ASCII
  // letters, digits, "_", "." and "-" before it), else "Frontmatter line is
  // not a top-level key: {line}" with the line debug-quoted. An empty text
  // is a Mapping without blocks.
  static ReadResult<Mapping> parse(std::string_view text);
  // What parse refuses, with the same Diagnostic, without building the
  // blocks: for a reader that needs the text's values but not its lines.
  static std::optional<Diagnostic> check(std::string_view text);

  const std::vector<Block>& blocks() const { return blocks_; }
  // The blocks' texts joined: the parsed text byte for byte until an edit.
  std::string render() const;
  // The 1-based line of the key's line, counted from the mapping's first line.
  std::optional<uint32_t> line_of(std::string_view key) const;
  // The block of the key, or nullptr.
  const Block* find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }

  // Replaces the key's block text in place (comments and blank lines of the
  // old block go with it), or inserts a new block after the block of the
  // last present key of `anchors` (tried from last to first), else at the
  // end. `text` is stored unchanged: whole lines ending with a line feed.
  void set_block(std::string_view key, std::string text, const std::vector<std::string>& anchors = {});
  // set_block with Leaf::Scalar at indentation 0 and no anchors.
  void set_scalar(std::string_view key, std::string_view text);
  // Removes every block of the key.
  void remove(std::string_view key);

  // Nested paths: path[0] is a top-level key, each next key one level down.
  // Setting or removing under a key whose inline flow value cannot be made
  // editable fails (see `expanded`) and leaves the Mapping unchanged. An
  // empty path does nothing.
  Status set_path(const std::vector<std::string>& path, const std::vector<std::string>& anchors, const Leaf& leaf);
  // The number in plain decimal notation (plain_number) as a Leaf::Raw.
  Status set_path_number(const std::vector<std::string>& path, const std::vector<std::string>& anchors, double number);
  // Removes the entry at the path; a missing entry leaves every byte as it
  // was, a parent written in flow style included.
  Status remove_path(const std::vector<std::string>& path);
  // Whether the path names an entry; true for a child inside a flow mapping
  // on its parent's line.
  bool has_path(const std::vector<std::string>& path) const;

  friend bool operator==(const Mapping&, const Mapping&) = default;

 private:
  // The position of the first block with this key.
  std::optional<size_t> index_of(std::string_view key) const;

  std::vector<Block> blocks_;
};

// One level down inside a block text (a key line and its lines): set or
// remove the entry at `path` (relative to the block's key). The child
// indentation is that of the first child, else the header's plus 2.
Result<std::string> set_in_block(std::string_view block, const std::vector<std::string>& path, const Leaf& leaf);
// Nothing when nothing was removed.
Result<std::optional<std::string>> remove_in_block(std::string_view block, const std::vector<std::string>& path);

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_MAPPING_H_
