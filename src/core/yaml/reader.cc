// The YAML reader over libfyaml's event parser. Events are folded into a
// Node tree with an explicit stack, so depth costs no native recursion while
// reading; the tree's destruction recurses, so its depth is bounded here
// (libfyaml 0.7.12 bounds none: a file of a million nested brackets ran the
// destructor off the stack).
#include "core/yaml/reader.h"

#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::core::yaml {
namespace {

// Owns the parser and its diagnostic object; collected errors are read back
// instead of printed.
class Parser {
 public:
  Parser() {
    fy_diag_cfg dcfg;
    fy_diag_cfg_default(&dcfg);
    dcfg.fp = nullptr;
    dcfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
    dcfg.colorize = false;
    diag_ = fy_diag_create(&dcfg);
    if (diag_ != nullptr) fy_diag_set_collect_errors(diag_, true);
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2 |
                                                FYPCF_DISABLE_MMAP_OPT);
    cfg.diag = diag_;
    parser_ = fy_parser_create(&cfg);
  }
  ~Parser() {
    if (parser_ != nullptr) fy_parser_destroy(parser_);
    if (diag_ != nullptr) fy_diag_destroy(diag_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  fy_parser* get() const { return parser_; }

  // The first collected error: its message and 1-based line.
  Diagnostic error() const {
    if (diag_ != nullptr) {
      void* it = nullptr;
      if (fy_diag_error* e = fy_diag_errors_iterate(diag_, &it)) {
        std::optional<uint32_t> line;
        if (e->line > 0) line = static_cast<uint32_t>(e->line);
        return Diagnostic::parse_failed(e->msg != nullptr ? e->msg : "invalid YAML", line);
      }
    }
    return Diagnostic::parse_failed("invalid YAML");
  }

 private:
  fy_diag* diag_ = nullptr;
  fy_parser* parser_ = nullptr;
};

struct EventDeleter {
  fy_parser* parser;
  void operator()(fy_event* e) const { fy_parser_event_free(parser, e); }
};

std::string token_text(fy_token* token) {
  if (token == nullptr) return {};
  size_t len = 0;
  const char* text = fy_token_get_text(token, &len);
  return text != nullptr ? std::string(text, len) : std::string();
}

bool is_white(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_white(std::string_view line, bool front, bool back) {
  while (front && !line.empty() && is_white(line.front())) line.remove_prefix(1);
  while (back && !line.empty() && is_white(line.back())) line.remove_suffix(1);
  return line;
}

void append_unescaped(std::string& out, std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] == '\'' && i + 1 < line.size() && line[i + 1] == '\'') ++i;
  }
}

// The value of a single-quoted scalar from its content as written (between
// the quotes): each '' is one quote, and the lines fold as in any flow
// scalar (the white space around a line break goes; one break is a space, a
// break followed by n empty lines is n line feeds). libfyaml 0.7.12 gets
// runs of escaped quotes wrong ('a''''b' comes back as a''') and leaks the
// buffer it formats them in, with no call to free it, so the reader does not
// ask it for the text of a scalar that holds one.
std::string single_quoted_value(std::string_view content) {
  std::vector<std::string_view> lines;
  for (size_t from = 0;;) {
    const size_t at = content.find_first_of("\r\n", from);
    if (at == std::string_view::npos) {
      lines.push_back(content.substr(from));
      break;
    }
    lines.push_back(content.substr(from, at - from));
    from = at + (content[at] == '\r' && at + 1 < content.size() && content[at + 1] == '\n' ? 2 : 1);
  }
  std::string out;
  append_unescaped(out, trim_white(lines.front(), false, lines.size() > 1));
  size_t empty_lines = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    const std::string_view line = trim_white(lines[i], true, !last);
    if (!last && line.empty()) {
      ++empty_lines;
      continue;
    }
    if (empty_lines == 0) {
      out += ' ';
    } else {
      out.append(empty_lines, '\n');
    }
    empty_lines = 0;
    append_unescaped(out, line);
  }
  return out;
}

ScalarStyle style_of(fy_scalar_style style) {
  switch (style) {
    case FYSS_SINGLE_QUOTED:
      return ScalarStyle::kSingleQuoted;
    case FYSS_DOUBLE_QUOTED:
      return ScalarStyle::kDoubleQuoted;
    case FYSS_LITERAL:
      return ScalarStyle::kLiteral;
    case FYSS_FOLDED:
      return ScalarStyle::kFolded;
    default:
      return ScalarStyle::kPlain;
  }
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_core_float(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  size_t i = 0;
  size_t int_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  size_t frac_digits = 0;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  // "1.", ".5" and "1" read; "." alone does not, nor ".e5".
  if (int_digits == 0 && frac_digits == 0) return false;
  if (int_digits == 0 && !point) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!all_digits(s.substr(i))) return false;
    i = s.size();
  }
  return i == s.size();
}

double to_double(std::string_view s) {
  std::string copy(s.starts_with('+') ? s.substr(1) : s);
  double value = 0;
  auto [ptr, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  // from_chars refuses overflow and underflow; the core schema wants the
  // nearest double (an infinity or a zero), which strtod gives.
  if (ec == std::errc::result_out_of_range) value = std::strtod(copy.c_str(), nullptr);
  (void)ptr;
  return value;
}

}  // namespace

bool Node::is_null() const {
  if (!is_plain() || is_tagged()) return false;
  return value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL";
}

const Node* Node::find(std::string_view key) const {
  for (const MapEntry& entry : entries) {
    if (entry.key.is_scalar() && entry.key.value == key) return &entry.value;
  }
  return nullptr;
}

namespace {

// libfyaml can loop forever on some bytes that are not UTF-8 (inside a
// directive line), and it takes a NUL byte for the end of the text and drops
// whatever follows without a word, so neither reaches it.
std::optional<Diagnostic> unreadable_bytes(std::string_view text) {
  auto line_at = [&](size_t pos) {
    return static_cast<uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n')) + 1;
  };
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    std::optional<char32_t> c = support::decode_at(text, pos);
    if (!c) return Diagnostic::parse_failed("the text is not valid UTF-8", line_at(at));
    if (*c == 0) return Diagnostic::parse_failed("the text holds a NUL byte", line_at(at));
  }
  return std::nullopt;
}

// The deepest nesting of collections read: far beyond any file of ours, and
// shallow enough for the tree's recursive destruction on any thread's stack.
constexpr size_t kMaxNesting = 64;

// Folds the parser's events into a Node tree over the text they came from.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) : text_(text) {}

  // Takes one event; a Diagnostic when the document leaves what the reader
  // accepts.
  std::optional<Diagnostic> take(fy_event* e) {
    switch (e->type) {
      case FYET_DOCUMENT_START:
        if (++documents_ > 1) {
          return Diagnostic::parse_failed("more than one YAML document", line_of(fy_event_start_mark(e)));
        }
        break;
      case FYET_ALIAS:
        return Diagnostic::parse_failed("a YAML alias is not supported", line_of(fy_event_start_mark(e)));
      case FYET_SCALAR:
        place(scalar(e));
        break;
      case FYET_SEQUENCE_START:
      case FYET_MAPPING_START:
        if (stack_.size() >= kMaxNesting) {
          return Diagnostic::parse_failed("collections nest deeper than " + std::to_string(kMaxNesting) + " levels",
                                          line_of(fy_event_start_mark(e)));
        }
        open_collection(e);
        break;
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END:
        if (stack_.empty()) return Diagnostic::parse_failed("invalid YAML");
        close_collection();
        break;
      default:
        break;
    }
    return std::nullopt;
  }

  // Where a fault found at `line` was caused, when an open flow collection
  // caused it: a bracket or brace left open runs on over the lines after it
  // until the parser meets one the collection cannot continue onto (a key
  // of the block around it, or the end of the text), so the parser's line
  // is past the one to mend. That is so when the fault's line is blank or
  // past the text, or when it is indented no deeper than the line that
  // opened the collection while a block collection holds it (a flow at the
  // top may go on at any indentation). Otherwise nothing: the fault is
  // where the parser says.
  std::optional<uint32_t> opened_before(uint32_t line) const {
    auto flow = std::find_if(stack_.rbegin(), stack_.rend(), [](const Node& node) { return node.flow; });
    if (flow == stack_.rend() || flow->line >= line) return std::nullopt;
    std::optional<std::string_view> at = line_text(line);
    bool ended = !at || at->find_first_not_of(" \r") == std::string_view::npos;
    bool in_block = std::any_of(stack_.begin(), stack_.end(), [](const Node& node) { return !node.flow; });
    if (ended || (in_block && indentation(*at) <= indentation(line_text(flow->line).value_or("")))) return flow->line;
    return std::nullopt;
  }

  // The document once every event is taken: an empty one for no events.
  ReadResult<Node> finish() && {
    if (!stack_.empty()) return Diagnostic::parse_failed("invalid YAML");
    if (!root_.has_value()) return Node{};
    return std::move(*root_);
  }

 private:
  // The text of a 1-based line, without its line feed; nothing past the text.
  std::optional<std::string_view> line_text(uint32_t line) const {
    size_t from = 0;
    for (uint32_t n = 1; n < line; ++n) {
      from = text_.find('\n', from);
      if (from == std::string_view::npos) return std::nullopt;
      ++from;
    }
    if (from >= text_.size()) return std::nullopt;
    size_t to = text_.find('\n', from);
    return text_.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
  }

  static size_t indentation(std::string_view line) {
    size_t spaces = line.find_first_not_of(' ');
    return spaces == std::string_view::npos ? line.size() : spaces;
  }

  uint32_t line_of(const fy_mark* mark) {
    if (mark == nullptr || mark->line < 0) return last_line_;
    last_line_ = static_cast<uint32_t>(mark->line) + 1;
    return last_line_;
  }

  // Places a finished node into its parent, or makes it the root.
  void place(Node node) {
    if (stack_.empty()) {
      root_ = std::move(node);
      return;
    }
    Node& parent = stack_.back();
    if (parent.is_sequence()) {
      parent.items.push_back(std::move(node));
    } else if (!keys_.back().has_value()) {
      keys_.back() = std::move(node);
    } else {
      parent.entries.push_back(MapEntry{std::move(*keys_.back()), std::move(node)});
      keys_.back().reset();
    }
  }

  Node scalar(fy_event* e) {
    Node node;
    fy_token* token = fy_event_get_token(e);
    node.tag = token_text(fy_event_get_tag_token(e));
    if (token == nullptr) {
      // An omitted value: no token, no position of its own.
      node.line = last_line_;
      return node;
    }
    node.style = style_of(fy_token_scalar_style(token));
    const fy_mark* start = fy_token_start_mark(token);
    const fy_mark* end = fy_token_end_mark(token);
    node.line = line_of(start);
    const bool marked =
        start != nullptr && end != nullptr && start->input_pos <= end->input_pos && end->input_pos <= text_.size();
    const std::string_view content =
        marked ? text_.substr(start->input_pos, end->input_pos - start->input_pos) : std::string_view();
    if (marked && node.style == ScalarStyle::kSingleQuoted && content.find("''") != std::string_view::npos) {
      node.value = single_quoted_value(content);
    } else {
      node.value = token_text(token);
    }
    if (marked) take_raw(node, start->input_pos, end->input_pos);
    return node;
  }

  // The token covers the content only: `raw` widens it to the quotes, or
  // back to the block indicator, so that it is the value as written.
  void take_raw(Node& node, size_t from, size_t to) {
    if (node.style == ScalarStyle::kSingleQuoted || node.style == ScalarStyle::kDoubleQuoted) {
      char quote = node.style == ScalarStyle::kSingleQuoted ? '\'' : '"';
      if (from > 0 && text_[from - 1] == quote) --from;
      if (to < text_.size() && text_[to] == quote) ++to;
    } else if (node.style == ScalarStyle::kLiteral || node.style == ScalarStyle::kFolded) {
      char indicator = node.style == ScalarStyle::kLiteral ? '|' : '>';
      size_t at = text_.substr(0, from).rfind(indicator);
      if (at != std::string_view::npos) {
        auto breaks = std::count(text_.begin() + at, text_.begin() + from, '\n');
        from = at;
        node.line = node.line > breaks ? node.line - static_cast<uint32_t>(breaks) : 1;
        last_line_ = node.line;
      }
    }
    node.raw = std::string(text_.substr(from, to - from));
  }

  void open_collection(fy_event* e) {
    Node node;
    node.kind = e->type == FYET_SEQUENCE_START ? NodeKind::kSequence : NodeKind::kMapping;
    node.line = line_of(fy_event_start_mark(e));
    node.tag = token_text(fy_event_get_tag_token(e));
    const std::string opener = token_text(fy_event_get_token(e));
    node.flow = opener == "[" || opener == "{";
    stack_.push_back(std::move(node));
    keys_.emplace_back();
  }

  void close_collection() {
    Node node = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    place(std::move(node));
  }

  std::string_view text_;
  std::optional<Node> root_;
  // Open collections; a mapping's pending key waits in `keys_` until its
  // value is complete.
  std::vector<Node> stack_;
  std::vector<std::optional<Node>> keys_;
  int documents_ = 0;
  uint32_t last_line_ = 1;
};

}  // namespace

ReadResult<Node> parse_document(std::string_view text) {
  if (std::optional<Diagnostic> refused = unreadable_bytes(text)) return *std::move(refused);
  Parser parser;
  if (parser.get() == nullptr) return Diagnostic::parse_failed("the YAML reader could not start");
  // libfyaml reads from the buffer in place; `text` outlives the parser.
  if (fy_parser_set_string(parser.get(), text.data(), text.size()) != 0) {
    return Diagnostic::parse_failed("the YAML reader could not start");
  }
  TreeBuilder tree(text);
  while (true) {
    std::unique_ptr<fy_event, EventDeleter> event(fy_parser_parse(parser.get()), EventDeleter{parser.get()});
    if (!event) break;
    if (std::optional<Diagnostic> refused = tree.take(event.get())) return *std::move(refused);
  }
  if (fy_parser_get_stream_error(parser.get())) {
    Diagnostic refused = parser.error();
    if (refused.line) refused.line = tree.opened_before(*refused.line).value_or(*refused.line);
    return refused;
  }
  return std::move(tree).finish();
}

// ---------------------------------------------------------------------------

Resolved resolve_plain(std::string_view text) {
  Resolved r;
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
    r.type = ScalarType::kNull;
    return r;
  }
  if (text == "true" || text == "True" || text == "TRUE") {
    r.type = ScalarType::kBool;
    r.boolean = true;
    return r;
  }
  if (text == "false" || text == "False" || text == "FALSE") {
    r.type = ScalarType::kBool;
    return r;
  }
  std::string_view unsigned_part = text;
  if (unsigned_part.starts_with('+') || unsigned_part.starts_with('-')) unsigned_part.remove_prefix(1);
  if (all_digits(unsigned_part)) {
    std::string digits(text.starts_with('+') ? text.substr(1) : text);
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) {
      r.type = ScalarType::kInt;
      r.integer = value;
      return r;
    }
    r.type = ScalarType::kFloat;
    r.real = to_double(text);
    return r;
  }
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") {
    r.type = ScalarType::kFloat;
    r.real = text.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    return r;
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    r.type = ScalarType::kFloat;
    r.real = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  if (is_core_float(text)) {
    r.type = ScalarType::kFloat;
    r.real = to_double(text);
    return r;
  }
  return r;
}

Resolved resolve(const Node& scalar) {
  if (!scalar.is_plain()) return Resolved{};
  return resolve_plain(scalar.value);
}

std::string number_text(const Resolved& number) {
  if (number.type == ScalarType::kInt) return std::to_string(number.integer);
  if (number.type != ScalarType::kFloat) return {};
  double v = number.real;
  if (std::isnan(v)) return ".nan";
  if (std::isinf(v)) return v < 0 ? "-.inf" : ".inf";
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string text(buf, ec == std::errc() ? ptr : buf);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::optional<std::string> resolved_text(const Node& node) {
  if (!node.is_scalar() || node.is_tagged()) return std::nullopt;
  Resolved r = resolve(node);
  switch (r.type) {
    case ScalarType::kNull:
      return std::nullopt;
    case ScalarType::kBool:
      return std::string(r.boolean ? "true" : "false");
    case ScalarType::kInt:
    case ScalarType::kFloat:
      return number_text(r);
    case ScalarType::kString:
      break;
  }
  return node.value;
}

std::string describe_unexpected(const Node& node) {
  if (node.is_sequence()) return "sequence";
  if (node.is_mapping()) return "map";
  Resolved r = resolve(node);
  switch (r.type) {
    case ScalarType::kNull:
      return "unit value";
    case ScalarType::kBool:
      return std::string("boolean `") + (r.boolean ? "true" : "false") + "`";
    case ScalarType::kInt:
      return "integer `" + number_text(r) + "`";
    case ScalarType::kFloat:
      return "floating point `" + number_text(r) + "`";
    case ScalarType::kString:
      break;
  }
  return "string " + support::debug_quoted(node.value);
}

Diagnostic invalid_type(const Node& node, std::string_view expected) {
  return Diagnostic::parse_failed("invalid type: " + describe_unexpected(node) + ", expected " + std::string(expected),
                                  node.line);
}

// ---------------------------------------------------------------------------

std::optional<Diagnostic> read_value(const Node& node, std::string& out) {
  if (!node.is_scalar()) return invalid_type(node, "a string");
  out = node.value;
  return std::nullopt;
}

std::optional<Diagnostic> read_value(const Node& node, bool& out) {
  if (node.is_scalar()) {
    Resolved r = resolve(node);
    if (r.type == ScalarType::kBool) {
      out = r.boolean;
      return std::nullopt;
    }
  }
  return invalid_type(node, "a boolean");
}

namespace {

template <typename Int>
std::optional<Diagnostic> read_integer(const Node& node, Int& out, std::string_view expected) {
  if (!node.is_scalar()) return invalid_type(node, expected);
  Resolved r = resolve(node);
  if (r.type == ScalarType::kInt) {
    if (r.integer < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
        (r.integer > 0 && static_cast<uint64_t>(r.integer) > static_cast<uint64_t>(std::numeric_limits<Int>::max()))) {
      return Diagnostic::parse_failed(
          "invalid value: integer `" + number_text(r) + "`, expected " + std::string(expected), node.line);
    }
    out = static_cast<Int>(r.integer);
    return std::nullopt;
  }
  // A digit string beyond 64 bits still reads as an unsigned 64-bit value
  // when it fits there.
  if (r.type == ScalarType::kFloat && std::is_same_v<Int, uint64_t> && all_digits(node.value)) {
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(node.value.data(), node.value.data() + node.value.size(), value);
    if (ec == std::errc() && ptr == node.value.data() + node.value.size()) {
      out = static_cast<Int>(value);
      return std::nullopt;
    }
  }
  return invalid_type(node, expected);
}

}  // namespace

std::optional<Diagnostic> read_value(const Node& node, int64_t& out) { return read_integer(node, out, "i64"); }
std::optional<Diagnostic> read_value(const Node& node, uint32_t& out) { return read_integer(node, out, "u32"); }
std::optional<Diagnostic> read_value(const Node& node, uint64_t& out) { return read_integer(node, out, "u64"); }

std::optional<Diagnostic> read_value(const Node& node, double& out) {
  if (node.is_scalar()) {
    Resolved r = resolve(node);
    if (r.type == ScalarType::kInt) {
      out = static_cast<double>(r.integer);
      return std::nullopt;
    }
    if (r.type == ScalarType::kFloat) {
      out = r.real;
      return std::nullopt;
    }
  }
  return invalid_type(node, "f64");
}

std::optional<Diagnostic> read_value(const Node& node, const Node*& out) {
  out = &node;
  return std::nullopt;
}

namespace internal {

std::optional<Diagnostic> walk_map(
    const Node& node, const std::function<std::optional<Diagnostic>(const std::string&, const Node&)>& visit) {
  if (node.is_null()) return std::nullopt;
  if (!node.is_mapping()) return invalid_type(node, "a map");
  std::vector<std::string_view> seen;
  for (const MapEntry& entry : node.entries) {
    if (!entry.key.is_scalar()) return invalid_type(entry.key, "a string");
    const std::string& key = entry.key.value;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      return Diagnostic::parse_failed("duplicate entry with key " + support::debug_quoted(key), entry.key.line);
    }
    seen.push_back(key);
    if (auto d = visit(key, entry.value)) return d;
  }
  return std::nullopt;
}

}  // namespace internal

// ---------------------------------------------------------------------------

StructReader::StructReader(const Node& node, std::string name) : node_(node), name_(std::move(name)) {}

StructReader& StructReader::field(std::string_view key, bool required, Reader read,
                                  std::initializer_list<std::string_view> aliases) {
  Field f{std::string(key), {}, required, std::move(read)};
  for (std::string_view alias : aliases) f.aliases.emplace_back(alias);
  fields_.push_back(std::move(f));
  return *this;
}

std::optional<Diagnostic> StructReader::finish() {
  if (!node_.is_mapping()) return invalid_type(node_, "struct " + name_);
  std::vector<bool> seen(fields_.size(), false);
  for (const MapEntry& entry : node_.entries) {
    // Keys that are not strings, or that name no field, are ignored.
    if (!entry.key.is_scalar() || entry.key.is_tagged()) continue;
    const std::string& key = entry.key.value;
    size_t index = fields_.size();
    for (size_t i = 0; i < fields_.size() && index == fields_.size(); ++i) {
      if (fields_[i].key == key ||
          std::find(fields_[i].aliases.begin(), fields_[i].aliases.end(), key) != fields_[i].aliases.end()) {
        index = i;
      }
    }
    if (index == fields_.size()) continue;
    Field& field = fields_[index];
    if (seen[index]) return Diagnostic::parse_failed("duplicate field `" + field.key + "`", entry.key.line);
    seen[index] = true;
    if (auto d = field.read(entry.value)) return d;
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].required && !seen[i]) {
      return Diagnostic::parse_failed("missing field `" + fields_[i].key + "`", node_.line);
    }
  }
  return std::nullopt;
}

std::optional<Diagnostic> read_struct(std::string_view text, std::string_view name,
                                      const std::function<void(StructReader&)>& declare) {
  ReadResult<Node> doc = parse_document(text);
  if (!doc.ok()) return doc.diagnostic();
  StructReader reader(*doc, std::string(name));
  declare(reader);
  return reader.finish();
}

}  // namespace tarnwick::core::yaml
