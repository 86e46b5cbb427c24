#include "core/yaml/plain_block.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/yaml/subset.h"
#include "support/utf8.h"

namespace tarnwick::core::yaml {
namespace {

// Beyond these the general reader decides: it limits nesting, and a YAML
// key written on its line may not run past 1024 characters.
constexpr size_t kMaxDepth = 16;
constexpr size_t kMaxKeySize = 128;

// One line of the text: its leading spaces counted, the rest without the
// line feed.
struct PlainLine {
  uint32_t number;
  size_t indent;
  std::string_view content;
};

bool is_key_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9'); }

// Characters YAML gives a meaning to at the start of a plain value.
bool is_indicator(char c) {
  switch (c) {
    case '-':
    case '?':
    case ':':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '#':
    case '&':
    case '*':
    case '!':
    case '|':
    case '>':
    case '\'':
    case '"':
    case '%':
    case '@':
    case '`':
    case ' ':
      return true;
    default:
      return false;
  }
}

// Printable characters that no YAML reader takes for a line break, a byte
// order mark or white space: ASCII from space to "~", and non-ASCII from
// U+00A0 on, without U+2028, U+2029, U+FEFF, surrogates and U+FFFE/U+FFFF.
// Tabs, carriage returns and every other control character are left out.
bool is_plain_text(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7f) return false;
      ++i;
      continue;
    }
    char32_t c;
    size_t length;
    if ((b & 0xe0) == 0xc0) {
      c = b & 0x1f;
      length = 2;
    } else if ((b & 0xf0) == 0xe0) {
      c = b & 0x0f;
      length = 3;
    } else if ((b & 0xf8) == 0xf0) {
      c = b & 0x07;
      length = 4;
    } else {
      return false;
    }
    if (i + length > size) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xc0) != 0x80) return false;
      c = (c << 6) | (next & 0x3f);
    }
    // Overlong forms and values past U+10FFFF are not UTF-8.
    if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10ffff))) {
      return false;
    }
    if (c < 0xa0 || c == 0x2028 || c == 0x2029 || c == 0xfeff || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe ||
        c == 0xffff) {
      return false;
    }
    i += length;
  }
  return true;
}

// A one-line plain value that reads as itself: no indicator first, no
// trailing space, nothing that would end it early (": ", " #", a last ":").
// The value must not begin or end with any Unicode White_Space either: the
// subset check trims those, and what it sees must be the value itself.
bool is_plain_value(std::string_view value) {
  if (value.empty() || is_indicator(value.front()) || value.back() == ' ' || value.back() == ':') return false;
  if (value.find(": ") != std::string_view::npos || value.find(" #") != std::string_view::npos) return false;
  if (static_cast<unsigned char>(value.front()) >= 0x80) {
    size_t pos = 0;
    std::optional<char32_t> first = support::decode_at(value, pos);
    if (!first || support::is_white_space(*first)) return false;
  }
  if (static_cast<unsigned char>(value.back()) >= 0x80) {
    size_t pos = value.size() - 1;
    while (pos > 0 && (static_cast<unsigned char>(value[pos]) & 0xc0) == 0x80) --pos;
    std::optional<char32_t> last = support::decode_at(value, pos);
    if (!last || support::is_white_space(*last)) return false;
  }
  return true;
}

class PlainBlockReader {
 public:
  PlainBlockReader(std::vector<PlainLine> lines, std::vector<PlainNode>& nodes)
      : lines_(std::move(lines)), nodes_(nodes) {}

  bool read() {
    if (lines_.empty() || lines_[0].indent != 0) return false;
    // Each line adds at most three nodes: an item's mapping, a key, a value.
    nodes_.reserve(3 * lines_.size() + 1);
    nodes_.emplace_back();
    return read_mapping(0, lines_[0].content, 0, 0) && next_ == lines_.size();
  }

 private:
  uint32_t add(NodeKind kind, uint32_t line, std::string_view text = {}) {
    nodes_.push_back(PlainNode{kind, line, text});
    return static_cast<uint32_t>(nodes_.size() - 1);
  }

  // A value written to the end of its line: plain, or double-quoted with no
  // escape (the quoted text is then the value as it stands).
  bool set_value(uint32_t node, std::string_view written) {
    if (written.front() == '"') {
      if (written.size() < 2 || written.back() != '"') return false;
      const std::string_view inner = written.substr(1, written.size() - 2);
      if (inner.find_first_of("\"\\") != std::string_view::npos) return false;
      nodes_[node].text = inner;
      nodes_[node].style = ScalarStyle::kDoubleQuoted;
      return true;
    }
    if (!is_plain_value(written)) return false;
    nodes_[node].text = written;
    return true;
  }

  // The entries of a mapping whose keys stand at `column`, into the node at
  // `out`. The first key is `first` (the rest of a line, after a "- " for a
  // mapping in a sequence); the others are whole lines of exactly that
  // indentation.
  bool read_mapping(size_t column, std::string_view first, size_t depth, uint32_t out) {
    if (depth > kMaxDepth) return false;
    nodes_[out].kind = NodeKind::kMapping;
    nodes_[out].line = lines_[next_].number;
    uint32_t last_key = 0;
    std::string_view content = first;
    while (true) {
      const uint32_t line = lines_[next_].number;
      size_t end = 0;
      while (end < content.size() && end < kMaxKeySize && is_key_char(content[end])) ++end;
      if (end == 0 || !is_key_start(content[0]) || end >= content.size() || content[end] != ':') return false;
      const std::string_view key = content.substr(0, end);
      const std::string_view rest = content.substr(end + 1);
      for (uint32_t k = nodes_[out].first; k != 0; k = nodes_[k].next) {
        if (nodes_[k].text == key) return false;
      }
      const uint32_t key_index = add(NodeKind::kScalar, line, key);
      (last_key == 0 ? nodes_[out].first : nodes_[last_key].next) = key_index;
      last_key = key_index;
      // An omitted value, until something is found: the general reader
      // places it on its key's line.
      const uint32_t value = add(NodeKind::kScalar, line);
      nodes_[key_index].value = value;
      ++next_;
      if (!rest.empty()) {
        if (rest.front() != ' ') return false;
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos || !set_value(value, rest.substr(start))) return false;
      } else if (next_ < lines_.size() && lines_[next_].indent > column) {
        const PlainLine& below = lines_[next_];
        if (below.content.starts_with('-')) {
          if (!read_sequence(below.indent, depth + 1, value)) return false;
        } else if (!read_mapping(below.indent, below.content, depth + 1, value)) {
          return false;
        }
      }
      if (next_ == lines_.size() || lines_[next_].indent < column) return true;
      if (lines_[next_].indent > column) return false;
      content = lines_[next_].content;
    }
  }

  // The items of a block sequence whose dashes stand at `column`, into the
  // node at `out`.
  bool read_sequence(size_t column, size_t depth, uint32_t out) {
    if (depth > kMaxDepth) return false;
    nodes_[out].kind = NodeKind::kSequence;
    nodes_[out].line = lines_[next_].number;
    uint32_t last_item = 0;
    while (true) {
      const PlainLine line = lines_[next_];
      if (line.content.size() < 3 || line.content[0] != '-' || line.content[1] != ' ' || line.content[2] == ' ') {
        return false;
      }
      const std::string_view item = line.content.substr(2);
      const uint32_t node = add(NodeKind::kScalar, line.number);
      (last_item == 0 ? nodes_[out].first : nodes_[last_item].next) = node;
      last_item = node;
      size_t word = 0;
      while (word < item.size() && is_key_char(item[word])) ++word;
      if (is_key_start(item[0]) && word < item.size() && item[word] == ':') {
        if (!read_mapping(column + 2, item, depth + 1, node)) return false;
      } else {
        if (!set_value(node, item)) return false;
        ++next_;
      }
      if (next_ == lines_.size() || lines_[next_].indent < column) return true;
      if (lines_[next_].indent > column || !lines_[next_].content.starts_with('-')) return false;
    }
  }

  std::vector<PlainLine> lines_;
  std::vector<PlainNode>& nodes_;
  size_t next_ = 0;
};

void build_node(const PlainTree& tree, const PlainNode& plain, Node& out) {
  out.kind = plain.kind;
  out.line = plain.line;
  switch (plain.kind) {
    case NodeKind::kScalar:
      out.value.assign(plain.text);
      out.style = plain.style;
      if (plain.style == ScalarStyle::kDoubleQuoted) {
        out.raw.assign(plain.text.data() - 1, plain.text.size() + 2);
      } else {
        out.raw.assign(plain.text);
      }
      break;
    case NodeKind::kMapping: {
      size_t count = 0;
      for (uint32_t k = plain.first; k != 0; k = tree.at(k).next) ++count;
      out.entries.resize(count);
      size_t i = 0;
      for (uint32_t k = plain.first; k != 0; k = tree.at(k).next, ++i) {
        build_node(tree, tree.at(k), out.entries[i].key);
        build_node(tree, tree.at(tree.at(k).value), out.entries[i].value);
      }
      break;
    }
    case NodeKind::kSequence: {
      size_t count = 0;
      for (uint32_t k = plain.first; k != 0; k = tree.at(k).next) ++count;
      out.items.resize(count);
      size_t i = 0;
      for (uint32_t k = plain.first; k != 0; k = tree.at(k).next, ++i) build_node(tree, tree.at(k), out.items[i]);
      break;
    }
  }
}

}  // namespace

bool PlainNode::is_null() const {
  return kind == NodeKind::kScalar && style == ScalarStyle::kPlain &&
         (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL");
}

std::optional<PlainTree> PlainTree::read(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<PlainLine> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  uint32_t number = 1;
  for (size_t start = 0; start < text.size(); ++number) {
    const size_t feed = text.find('\n', start);
    const std::string_view whole = text.substr(start, feed - start);
    start = feed + 1;
    const size_t indent = whole.find_first_not_of(' ');
    // Blank lines and comments are the general reader's.
    if (indent == std::string_view::npos || whole[indent] == '#') return std::nullopt;
    const std::string_view content = whole.substr(indent);
    if (!is_plain_text(content)) return std::nullopt;
    lines.push_back(PlainLine{number, indent, content});
  }
  PlainTree tree;
  if (!PlainBlockReader(std::move(lines), tree.nodes_).read()) return std::nullopt;
  return tree;
}

Node PlainTree::to_node() const {
  Node node;
  build_node(*this, root(), node);
  return node;
}

bool find_plain_fields(const PlainTree& tree, uint32_t mapping, std::span<const std::string_view> keys,
                       std::span<uint32_t> found) {
  if (tree.at(mapping).kind != NodeKind::kMapping) return false;
  for (uint32_t key = tree.at(mapping).first; key != 0; key = tree.at(key).next) {
    for (size_t i = 0; i < keys.size() && i < found.size(); ++i) {
      if (tree.at(key).text == keys[i]) {
        found[i] = tree.at(key).value;
        break;
      }
    }
  }
  return true;
}

bool read_plain_text(const PlainTree& tree, uint32_t node, std::string& out) {
  if (node == 0 || tree.at(node).kind != NodeKind::kScalar) return false;
  out.assign(tree.at(node).text);
  return true;
}

bool read_plain_optional_text(const PlainTree& tree, uint32_t node, std::optional<std::string>& out) {
  if (node == 0 || tree.at(node).is_null()) return true;
  if (tree.at(node).kind != NodeKind::kScalar) return false;
  out = std::string(tree.at(node).text);
  return true;
}

std::optional<Node> read_plain_block(std::string_view text) {
  std::optional<PlainTree> tree = PlainTree::read(text);
  if (!tree) return std::nullopt;
  return tree->to_node();
}

ReadResult<Node> parse_document_quickly(std::string_view text) {
  if (std::optional<Node> node = read_plain_block(text)) return std::move(*node);
  return parse_document(text);
}

std::optional<Diagnostic> read_subset_struct(std::string_view text, std::string_view name,
                                             const std::function<void(StructReader&)>& declare) {
  if (std::optional<Node> node = read_plain_block(text)) {
    StructReader reader(*node, std::string(name));
    declare(reader);
    return reader.finish();
  }
  if (std::optional<Diagnostic> outside = validate_subset(text)) return outside;
  return read_struct(text, name, declare);
}

}  // namespace tarnwick::core::yaml
