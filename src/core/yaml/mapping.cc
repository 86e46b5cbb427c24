/*
 * Splits a text into top-level blocks and edits one block at a time instead of writing the text
 * afresh. Parsing and checking share one scan, which runs the subset check before it looks for key
 * lines. A nested edit takes the key's block, rewrites an inline flow value in block style, then
 * recurses one key per level through the block editors, each of which puts its changed child back
 * and renders its level. The finished text is stored in the Mapping only as the last step, so an
 * error on the way down leaves it as it was.
 */
#include "core/yaml/mapping.h"

#include <algorithm>

#include "core/yaml/block_value.h"
#include "core/yaml/lines.h"
#include "core/yaml/nested_mapping.h"
#include "core/yaml/scalar.h"
#include "core/yaml/subset.h"
#include "support/debug_quote.h"
#include "support/each_line.h"
#include "support/utf8.h"

namespace tarnwick::core::yaml {
namespace {

bool is_top_level_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// The key of a top-level key line, or nothing.
std::optional<std::string_view> top_level_key(std::string_view line) {
  // The first colon decides and spaces before it are dropped, so "key :x" gives "key", while "my
  // key: 2" fails on the inner space. What follows the colon is not looked at here.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view key = support::trim_end(line.substr(0, colon));
  if (key.empty() || !std::all_of(key.begin(), key.end(), is_top_level_key_char)) return std::nullopt;
  return key;
}

size_t wide_child_indent_of(const NestedMapping& nested) {
  return nested.child_indent.value_or(nested.header_indent + 2);
}

// Clamps before the cast, because a plain cast would wrap: 70000 would become 4464. The editors
// call too_deep first, so a clamped depth is never written; has_path only reads with it.
uint16_t child_indent_of(const NestedMapping& nested) {
  return static_cast<uint16_t>(std::min<size_t>(wide_child_indent_of(nested), UINT16_MAX));
}

// The writer holds indentation in 16 bits; a block indented deeper is not
// edited rather than written at a wrong depth.
std::optional<AppError> too_deep(const NestedMapping& nested) {
  // The margin of 2 leaves room for one more level: a child at 65533 can hold lines at 65535, the
  // largest uint16_t, and 65534 is refused.
  if (wide_child_indent_of(nested) <= UINT16_MAX - 2) return std::nullopt;
  return AppError::parse_failed("The value of `" + nested.key + "` is indented too deeply for Tarnwick to edit.")
      .with_context("key", nested.key);
}

bool holds_list_items(std::string_view text) {
  for (const Line& line : lines_with_endings(text)) {
    // Trimming lets an item at any depth count. A dash needs a space after it or the line's end,
    // so "-5" is not an item.
    std::string_view trimmed = support::trim(line.text);
    if (trimmed == "-" || trimmed.starts_with("- ")) return true;
  }
  return false;
}

std::vector<std::string> rest_of(const std::vector<std::string>& path) {
  return std::vector<std::string>(path.begin() + 1, path.end());
}

// The checks of Mapping::parse, calling key_line(key, line) for each
// top-level key line and continuation(line) for every other line.
template <typename KeyLine, typename Continuation>
std::optional<Diagnostic> scan(std::string_view text, KeyLine&& key_line, Continuation&& continuation) {
  // Runs before any callback, so a text refused here, for a duplicate key for example, has
  // produced no blocks.
  if (std::optional<Diagnostic> outside = validate_subset(text)) return outside;
  std::optional<Diagnostic> refused;
  uint32_t number = 0;
  support::for_each_line(text, [&](std::string_view line) {
    ++number;
    // Indentation is tested before the key, so "  a: 1" belongs to the block above. A list item at
    // column zero is not indented and fails as a key.
    if (line.starts_with(' ') || line.starts_with('\t') || is_blank_or_comment(line)) {
      continuation(line);
      return true;
    }
    std::optional<std::string_view> key = top_level_key(line);
    if (!key) {
      refused = Diagnostic::parse_failed(
          "Frontmatter line is not a top-level key: " + support::debug_quoted(support::trim_end(line)), number);
      return false;
    }
    key_line(*key, line);
    return true;
  });
  return refused;
}

}  // namespace

ReadResult<Mapping> Mapping::parse(std::string_view text) {
  Mapping mapping;
  std::optional<Diagnostic> refused = scan(
      text,
      [&](std::string_view key, std::string_view line) {
        mapping.blocks_.push_back(Block{std::string(key), std::string(line)});
      },
      [&](std::string_view line) {
        // Lines ahead of the first key open a block without key. Once any block exists, lines are
        // appended to the last one, which is why no later block can lack a key.
        if (mapping.blocks_.empty()) mapping.blocks_.push_back(Block{});
        mapping.blocks_.back().text += line;
      });
  if (refused) return *std::move(refused);
  return mapping;
}

std::optional<Diagnostic> Mapping::check(std::string_view text) {
  return scan(
      text, [](std::string_view, std::string_view) {}, [](std::string_view) {});
}

std::string Mapping::render() const {
  std::string out;
  size_t size = 0;
  for (const Block& block : blocks_) size += block.text.size();
  out.reserve(size);
  for (const Block& block : blocks_) out += block.text;
  return out;
}

std::optional<uint32_t> Mapping::line_of(std::string_view key) const {
  uint32_t line = 1;
  for (const Block& block : blocks_) {
    if (block.key && *block.key == key) return line;
    line += static_cast<uint32_t>(lines_with_endings(block.text).size());
  }
  return std::nullopt;
}

std::optional<size_t> Mapping::index_of(std::string_view key) const {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].key && *blocks_[i].key == key) return i;
  }
  return std::nullopt;
}

const Block* Mapping::find(std::string_view key) const {
  std::optional<size_t> at = index_of(key);
  return at ? &blocks_[*at] : nullptr;
}

void Mapping::set_block(std::string_view key, std::string text, const std::vector<std::string>& anchors) {
  if (std::optional<size_t> existing = index_of(key)) {
    // The block keeps its position and the anchors are ignored.
    blocks_[*existing].text = std::move(text);
    return;
  }
  // The last present anchor decides, even when its block is the last one:
  // "after it" and "at the end" are then the same place, and an earlier
  // anchor must not be tried.
  size_t at = blocks_.size();
  for (auto anchor = anchors.rbegin(); anchor != anchors.rend(); ++anchor) {
    if (std::optional<size_t> found = index_of(*anchor)) {
      at = *found + 1;
      break;
    }
  }
  // A block that ended the text without a line feed gets one, or the new
  // key would run into its last line.
  if (at > 0) ensure_line_feed(blocks_[at - 1].text);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), Block{std::string(key), std::move(text)});
}

void Mapping::set_scalar(std::string_view key, std::string_view text) {
  set_block(key, Leaf(Leaf::Scalar{std::string(text)}).render(0, key), {});
}

void Mapping::remove(std::string_view key) {
  std::erase_if(blocks_, [&](const Block& block) { return block.key && *block.key == key; });
}

Status Mapping::set_path(const std::vector<std::string>& path, const std::vector<std::string>& anchors,
                         const Leaf& leaf) {
  if (path.empty()) return ok_status();
  const std::string& key = path.front();
  if (path.size() == 1) {
    set_block(key, leaf.render(0, key), anchors);
    return ok_status();
  }
  std::string block;
  if (const Block* existing = find(key)) {
    TW_ASSIGN_OR_RETURN(block, expanded(existing->text, key, 0));
  } else {
    block = key + ":\n";
  }
  TW_ASSIGN_OR_RETURN(std::string updated, set_in_block(block, rest_of(path), leaf));
  set_block(key, std::move(updated), anchors);
  return ok_status();
}

Status Mapping::set_path_number(const std::vector<std::string>& path, const std::vector<std::string>& anchors,
                                double number) {
  return set_path(path, anchors, Leaf::Raw{plain_number(number)});
}

Status Mapping::remove_path(const std::vector<std::string>& path) {
  if (path.empty()) return ok_status();
  const std::string& key = path.front();
  if (path.size() == 1) {
    remove(key);
    return ok_status();
  }
  const Block* existing = find(key);
  if (existing == nullptr) return ok_status();
  // The expanded text is a working copy. When nothing is found in it, it is dropped and the stored
  // flow text stays.
  TW_ASSIGN_OR_RETURN(std::string block, expanded(existing->text, key, 0));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> updated, remove_in_block(block, rest_of(path)));
  if (updated) set_block(key, std::move(*updated), {});
  return ok_status();
}

bool Mapping::has_path(const std::vector<std::string>& path) const {
  if (path.empty()) return false;
  const Block* existing = find(path.front());
  if (existing == nullptr) return false;
  if (path.size() == 1) return true;
  // A flow value that cannot be expanded answers false, since a bool has no room for the error.
  Result<std::string> block = expanded(existing->text, path.front(), 0);
  if (!block.ok()) return false;
  NestedMapping nested = NestedMapping::parse(*block);
  // Each turn looks up one key and opens its value only if more keys follow. For people, amy,
  // name: turn 1 finds amy and expands it at its indentation, turn 2 finds name and returns true.
  for (size_t i = 1; i < path.size(); ++i) {
    const std::string* child = nested.find(path[i]);
    if (child == nullptr) return false;
    if (i + 1 == path.size()) return true;
    Result<std::string> inner = expanded(*child, path[i], child_indent_of(nested));
    if (!inner.ok()) return false;
    nested = NestedMapping::parse(*inner);
  }
  return false;
}

// Recurses once per key, and each level returns its whole block rendered again for the level above
// to store. For labels, bug, name the lines land at indentations 0, 2 and 4 when no level exists
// yet.
Result<std::string> set_in_block(std::string_view block, const std::vector<std::string>& path, const Leaf& leaf) {
  NestedMapping nested = NestedMapping::parse(block);
  if (path.empty()) return std::string(block);
  // A key under a block list would leave text that no longer reads as YAML
  // (list items and keys side by side), so it is refused.
  if (nested.children.empty() && holds_list_items(nested.prefix)) {
    return AppError::parse_failed("The value of `" + nested.key + "` is a list, so `" + path.front() +
                                  "` cannot be set inside it.")
        .with_context("key", nested.key);
  }
  if (std::optional<AppError> refused = too_deep(nested)) return *std::move(refused);
  uint16_t indent = child_indent_of(nested);
  const std::string& key = path.front();
  std::string child;
  if (path.size() == 1) {
    child = leaf.render(indent, key);
  } else {
    std::string start;
    if (const std::string* existing = nested.find(key)) {
      TW_ASSIGN_OR_RETURN(start, expanded(*existing, key, indent));
    } else {
      // A missing middle key starts as a bare header line, and the recursive call gives it its
      // first child.
      start = std::string(indent, ' ') + key + ":\n";
    }
    TW_ASSIGN_OR_RETURN(child, set_in_block(start, rest_of(path), leaf));
  }
  nested.set_child(key, std::move(child));
  return nested.render();
}

// An empty optional travels up through every level unchanged, so the caller can tell an absent
// entry from an edited block and skip the write.
Result<std::optional<std::string>> remove_in_block(std::string_view block, const std::vector<std::string>& path) {
  if (path.empty()) return std::optional<std::string>();
  NestedMapping nested = NestedMapping::parse(block);
  const std::string& key = path.front();
  if (path.size() == 1) {
    if (!nested.remove_child(key)) return std::optional<std::string>();
    return std::optional<std::string>(nested.render());
  }
  const std::string* existing = nested.find(key);
  if (existing == nullptr) return std::optional<std::string>();
  // Comes after the lookup, so a missing key in a deep block is still no error.
  if (std::optional<AppError> refused = too_deep(nested)) return *std::move(refused);
  TW_ASSIGN_OR_RETURN(std::string child, expanded(*existing, key, child_indent_of(nested)));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> updated, remove_in_block(child, rest_of(path)));
  if (!updated) return std::optional<std::string>();
  nested.set_child(key, std::move(*updated));
  return std::optional<std::string>(nested.render());
}

}  // namespace tarnwick::core::yaml
