/*
 * Splits one block of YAML text into a header line, a prefix and keyed children, then writes it
 * back after edits. Children keep their raw lines rather than parsed values, so an edit leaves the
 * others as written, apart from a line feed added where one is missing. parse() fills the struct,
 * set_child() and remove_child() change it, and render() joins the pieces. Appending a child or
 * removing the last one first cuts the closing blank and comment lines off, so that they stay at
 * the block's end.
 */
#include "core/yaml/nested_mapping.h"

#include "core/yaml/lines.h"
#include "core/yaml/reader.h"
#include "support/utf8.h"

namespace tarnwick::core::yaml {
namespace {

// The space matters: "-x: 1" is no list item and can become a child with the key "-x".
bool is_list_item(std::string_view trimmed) { return trimmed == "-" || trimmed.starts_with("- "); }

// The key text of a line as written: before the first ":", trimmed.
std::string_view raw_key(std::string_view line) {
  std::string_view trimmed = support::trim(line);
  size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return {};
  return support::trim_end(trimmed.substr(0, colon));
}

// Cuts from the last child's text the blank and comment lines after its last
// line of content and returns them: those lines close the nested block
// rather than belong to that child, so they stay at the block's end when the
// child is followed by a new one or removed.
std::string take_closing_lines(std::string& last) {
  std::vector<Line> lines = lines_with_endings(last);
  // keep stops at 1, so the child's own key line is never cut.
  size_t keep = lines.size();
  while (keep > 1 && is_blank_or_comment(lines[keep - 1].text)) --keep;
  if (keep == lines.size()) return {};
  // The line views point into last, so the pointer difference is a byte offset: for "  a: 1\n\n#
  // c\n" keep ends at 1, cut is 7 and "\n# c\n" is returned.
  size_t cut = static_cast<size_t>(lines[keep].text.data() - last.data());
  std::string closing = last.substr(cut);
  last.resize(cut);
  return closing;
}

}  // namespace

std::string_view header_value(std::string_view text) {
  size_t end = text.find('\n');
  std::string_view first = support::trim(end == std::string_view::npos ? text : text.substr(0, end + 1));
  size_t colon = first.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view value = support::trim(first.substr(colon + 1));
  if (value.starts_with('#')) return {};
  return value;
}

std::string child_key(std::string_view line) {
  std::string_view trimmed = support::trim(line);
  if (trimmed.find(':') == std::string_view::npos) return {};
  std::string_view key = raw_key(line);
  if (key.starts_with('"') || key.starts_with('\'')) {
    // With a colon inside the quotes the cut key lacks its closing quote, does not read as a
    // string, and falls through to the raw text.
    ReadResult<Node> doc = parse_document(key);
    if (doc.ok() && doc->is_scalar() && !doc->is_plain() && !doc->is_tagged()) return doc->value;
  }
  return std::string(key);
}

NestedMapping NestedMapping::parse(std::string_view text) {
  NestedMapping m;
  std::vector<Line> lines = lines_with_endings(text);
  // The header is read from lines[0], so empty text must return here with the fields at their
  // defaults.
  if (lines.empty()) return m;
  m.header = std::string(lines[0].text);
  m.header_indent = leading_spaces(m.header);
  m.key = child_key(m.header);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i].text;
    std::string_view trimmed = support::trim(line);
    size_t indent = leading_spaces(line);
    // List items need their own check, as "- a: 1" holds a colon too.
    bool child = !trimmed.empty() && !trimmed.starts_with('#') && !is_list_item(trimmed) &&
                 support::trim_start(line).find(':') != std::string_view::npos &&
                 (!m.child_indent.has_value() || *m.child_indent == indent);
    if (child) {
      if (!m.child_indent.has_value()) m.child_indent = indent;
      m.children.push_back(Child{child_key(line), std::string(line)});
    } else if (!m.children.empty()) {
      m.children.back().text += line;
    } else {
      m.prefix += line;
    }
  }
  return m;
}

std::string NestedMapping::render() const {
  std::string out;
  // A header written afresh keeps the key as it was written, quotes included.
  std::string fresh(header_indent, ' ');
  fresh += raw_key(header);
  if (children.empty()) {
    out = fresh + ": {}\n" + prefix;
    return out;
  }
  // One key cannot hold both an inline value and block children, so "p: {a: 1}" becomes "p:" once
  // there are children.
  if (header_value(header).empty()) {
    out = header;
    ensure_line_feed(out);
  } else {
    out = fresh + ":\n";
  }
  out += prefix;
  // A prefix taken from the end of a text may lack its line feed, and the first child must start
  // on its own line.
  ensure_line_feed(out);
  for (const Child& child : children) {
    out += child.text;
    if (&child != &children.back()) ensure_line_feed(out);
  }
  return out;
}

void NestedMapping::set_child(std::string_view key, std::string text) {
  for (Child& child : children) {
    if (child.key == key) {
      child.text = std::move(text);
      return;
    }
  }
  std::string tail;
  if (!children.empty()) {
    std::string& last = children.back().text;
    tail = take_closing_lines(last);
    ensure_line_feed(last);
  }
  ensure_line_feed(text);
  // The tail joins the new child's text, so the next append finds it there and moves it on again.
  children.push_back(Child{std::string(key), std::move(text) + tail});
}

bool NestedMapping::remove_child(std::string_view key) {
  std::string closing;
  // This must come before the erase, which destroys the text. Closing lines are cut only when the
  // last child matches, so the false return below leaves the mapping unchanged.
  if (!children.empty() && children.back().key == key) closing = take_closing_lines(children.back().text);
  size_t before = children.size();
  std::erase_if(children, [&](const Child& child) { return child.key == key; });
  if (children.size() == before) return false;
  if (closing.empty()) return true;
  std::string& end = children.empty() ? prefix : children.back().text;
  ensure_line_feed(end);
  end += closing;
  return true;
}

// The pointer refers into children, so a later set_child() or remove_child() may invalidate it.
const std::string* NestedMapping::find(std::string_view key) const {
  for (const Child& child : children) {
    if (child.key == key) return &child.text;
  }
  return nullptr;
}

}  // namespace tarnwick::core::yaml
