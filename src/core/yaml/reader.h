// The YAML reader: one YAML 1.2 document read into an ordered tree, scalar
// resolution, and typed reading of a mapping into the fields of a struct.
//
// It sits over libfyaml and gives the system its own messages and lines. No
// message text carries a position: the 1-based line of a fault goes into
// Diagnostic::line. Nothing here throws, keeps state or touches files.
//
// Quick use:
//
//   ReadResult<Node> doc = parse_document(text);
//   if (!doc.ok()) return doc.diagnostic();          // message + line
//
//   struct FrontmatterFields { std::string id; std::optional<std::string> rank;
//                              std::vector<std::string> labels; const Node* type = nullptr; };
//   FrontmatterFields f;
//   StructReader r(*doc, "FrontmatterFields");       // messages say "struct FrontmatterFields"
//   r.required("id", f.id)                           // missing: "missing field `id`"
//    .optional("rank", f.rank)                       // null / empty plain value -> nullopt
//    .optional("labels", f.labels)                   // absent or null -> empty list
//    .optional("type", f.type);                      // the raw node, read later by the caller
//   if (auto d = r.finish()) return *d;              // first fault, in document order
//
// Or in one go: read_struct(text, "FrontmatterFields", [&](StructReader& r) { r.required(...); }).
//
// Nested records: give the record type a free function in its own namespace,
//   std::optional<Diagnostic> read_value(const yaml::Node& node, Label& out);
// (usually a StructReader over `node`); it is then found for fields, lists
// and maps of that type.
#ifndef TARNWICK_CORE_YAML_READER_H_
#define TARNWICK_CORE_YAML_READER_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error/checked.h"
#include "core/error/error.h"

namespace tarnwick::core::yaml {

enum class NodeKind { kScalar, kSequence, kMapping };
enum class ScalarStyle { kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

struct MapEntry;

// One node of a document. Scalars keep their processed value, the bytes they
// were written with and their style; collections keep document order, and a
// mapping keeps a repeated key as a second entry (typed reading refuses it).
struct Node {
  NodeKind kind = NodeKind::kScalar;
  // 1-based line of the node's first character in the text handed to
  // parse_document. An omitted value ("key:" with nothing after it) takes the
  // line of its key.
  uint32_t line = 1;
  // The explicit tag as written ("!foo", "!!str"); empty when there is none.
  std::string tag;

  // Scalars only.
  std::string value;  // content after escapes, folding and quoting are applied
  std::string raw;    // the source bytes, quotes and block indicators included; empty when omitted
  ScalarStyle style = ScalarStyle::kPlain;

  // Collections only.
  bool flow = false;              // written in flow style ([..] or {..})
  std::vector<Node> items;        // sequence elements
  std::vector<MapEntry> entries;  // mapping entries

  bool is_scalar() const { return kind == NodeKind::kScalar; }
  bool is_sequence() const { return kind == NodeKind::kSequence; }
  bool is_mapping() const { return kind == NodeKind::kMapping; }
  bool is_plain() const { return is_scalar() && style == ScalarStyle::kPlain; }
  bool is_tagged() const { return !tag.empty(); }
  // A plain untagged scalar written as nothing, ~, null, Null or NULL. A
  // quoted "" is not null: it is the empty string.
  bool is_null() const;
  // The value of the first entry whose key is the string `key`, or nullptr.
  const Node* find(std::string_view key) const;
};

struct MapEntry {
  Node key;
  Node value;
};

// A value or the Diagnostic (code parse_failed, optional line) of why not.
template <typename T>
using ReadResult = core::error::Checked<T>;

// Reads exactly one document. An empty text (or only comments and blank
// lines) is a null scalar at line 1. Refused, with the line where the reader
// places the fault: malformed YAML (libfyaml's own wording), a second
// document ("more than one YAML document"), an alias ("a YAML alias is not
// supported"), bytes that are not UTF-8 ("the text is not valid UTF-8"), a
// NUL byte anywhere ("the text holds a NUL byte"), rather than a document
// read only up to it.
// Anchors are accepted and ignored. Collections nest 64 levels deep at most:
// the 65th is refused ("collections nest deeper than 64 levels") at its line.
ReadResult<Node> parse_document(std::string_view text);

// ---------------------------------------------------------------------------
// Scalar resolution: the YAML 1.2 core schema, restricted to the forms that
// encode_scalar quotes, so that a plain scalar resolves to something other
// than a string exactly when writing that string plain would not read back.
//   null   : "", ~, null, Null, NULL
//   bool   : true True TRUE false False FALSE
//   int    : [-+]?[0-9]+ within signed 64 bits (no hex, no octal)
//   float  : [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, an integer
//            out of the 64-bit range, [-+]?(.inf|.Inf|.INF), .nan|.NaN|.NAN
//   string : everything else, and every non-plain scalar.
// No YAML 1.1 words (yes, on, off ...) and no sexagesimal numbers. Tags are
// not looked at: a caller that cares checks Node::is_tagged first.
enum class ScalarType { kNull, kBool, kInt, kFloat, kString };

struct Resolved {
  ScalarType type = ScalarType::kString;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;
};

Resolved resolve_plain(std::string_view text);
// Non-plain scalars are strings; plain ones go through resolve_plain. The
// node must be a scalar.
Resolved resolve(const Node& scalar);

// The text of a number as the reader writes numbers: an integer in plain
// decimal ("-3"); any other number in its shortest form that reads back to
// the same value, with ".0" added when it would look whole ("5.0", "1.5",
// "1e+20"); ".inf", "-.inf", ".nan". Empty for non-numbers.
std::string number_text(const Resolved& number);

// A scalar taken as text, numbers and booleans included: a string as it is,
// a number by number_text, a boolean as "true"/"false"; nothing for null, a
// sequence, a mapping or a tagged value.
std::optional<std::string> resolved_text(const Node& node);

// "unit value", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map": how messages name the value met.
std::string describe_unexpected(const Node& node);
// "invalid type: {describe_unexpected(node)}, expected {expected}" at the
// node's line.
Diagnostic invalid_type(const Node& node, std::string_view expected);

// ---------------------------------------------------------------------------
// Typed values. Each read_value fills `out` from `node` or returns why not
// (the line of the offending node). Supported here:
//   std::string          any scalar, as text (plain 42 -> "42", an omitted value -> "", ~ -> "~")
//   bool                 true/false in three casings
//   int64_t, uint32_t, uint64_t  decimal integers in range
//                        ("invalid value: integer `-1`, expected u32" otherwise)
//   double               integers and floats
//   const Node*          the node itself, unchecked
//   std::optional<T>     null -> nullopt, else T
//   std::vector<T>       a sequence; null -> empty list
//   std::map<std::string, T>  a mapping keyed by strings; null -> empty;
//                        a repeated key -> "duplicate entry with key \"k\""
//   std::vector<std::pair<std::string, T>>  the same, in document order
// A user type joins in through its own read_value found by argument-dependent
// lookup.
std::optional<Diagnostic> read_value(const Node& node, std::string& out);
std::optional<Diagnostic> read_value(const Node& node, bool& out);
std::optional<Diagnostic> read_value(const Node& node, int64_t& out);
std::optional<Diagnostic> read_value(const Node& node, uint32_t& out);
std::optional<Diagnostic> read_value(const Node& node, uint64_t& out);
std::optional<Diagnostic> read_value(const Node& node, double& out);
std::optional<Diagnostic> read_value(const Node& node, const Node*& out);
template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::optional<T>& out);
template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::vector<T>& out);
template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::map<std::string, T>& out);
template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::vector<std::pair<std::string, T>>& out);

// Reads a mapping into the fields of a struct. Fields are declared first,
// then finish() walks the mapping once in document order:
//   - the node must be a mapping, else "invalid type: {what}, expected struct {name}"
//     (an empty document is the null value: "invalid type: unit value, expected struct {name}");
//   - a key that is no declared field (nor an alias of one) is ignored, and so
//     is a key that is not an untagged scalar (quoted keys do match fields);
//   - a field met twice (under its name or an alias) -> "duplicate field `{field}`"
//     at the second key's line;
//   - a value that does not read -> the read_value message at its line;
//   - then the first required field not met, in declaration order ->
//     "missing field `{field}`" with the mapping's line.
// An optional field that is absent keeps what `out` held before (put defaults
// there); an optional field holding null counts as absent. The struct reader
// keeps references to the outputs and the node: they must outlive finish().
class StructReader {
 public:
  using Reader = std::function<std::optional<Diagnostic>(const Node&)>;

  // `name` is the bare struct name, "FrontmatterFields".
  StructReader(const Node& node, std::string name);

  template <typename T>
  StructReader& required(std::string_view key, T& out, std::initializer_list<std::string_view> aliases = {}) {
    return field(
        key, true, [&out](const Node& n) { return read_value(n, out); }, aliases);
  }
  template <typename T>
  StructReader& optional(std::string_view key, T& out, std::initializer_list<std::string_view> aliases = {}) {
    return field(
        key, false,
        [&out](const Node& n) -> std::optional<Diagnostic> {
          if (n.is_null() && !is_list_or_map<T>::value) return std::nullopt;
          return read_value(n, out);
        },
        aliases);
  }
  // A field with a reader of the caller's own. For an optional field the
  // reader also sees null values.
  StructReader& field(std::string_view key, bool required, Reader read,
                      std::initializer_list<std::string_view> aliases = {});

  // The first fault, or nothing when every field read.
  std::optional<Diagnostic> finish();

 private:
  template <typename T>
  struct is_list_or_map : std::false_type {};
  template <typename T>
  struct is_list_or_map<std::vector<T>> : std::true_type {};
  template <typename K, typename V>
  struct is_list_or_map<std::map<K, V>> : std::true_type {};

  struct Field {
    std::string key;
    std::vector<std::string> aliases;
    bool required;
    Reader read;
  };
  const Node& node_;
  std::string name_;
  std::vector<Field> fields_;
};

// parse_document, then `declare` adds the fields to a StructReader over the
// document, then finish().
std::optional<Diagnostic> read_struct(std::string_view text, std::string_view name,
                                      const std::function<void(StructReader&)>& declare);

// ---------------------------------------------------------------------------
// Template definitions.

template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::optional<T>& out) {
  if (node.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T value{};
  if (auto d = read_value(node, value)) return d;
  out = std::move(value);
  return std::nullopt;
}

template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::vector<T>& out) {
  out.clear();
  if (node.is_null()) return std::nullopt;
  if (!node.is_sequence()) return invalid_type(node, "a sequence");
  for (const Node& item : node.items) {
    T value{};
    if (auto d = read_value(item, value)) return d;
    out.push_back(std::move(value));
  }
  return std::nullopt;
}

namespace internal {
// Checks that `node` is a mapping with string keys and no repeated key, and
// calls visit(key text, value node) per entry in document order.
std::optional<Diagnostic> walk_map(
    const Node& node, const std::function<std::optional<Diagnostic>(const std::string&, const Node&)>& visit);
}  // namespace internal

template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::map<std::string, T>& out) {
  out.clear();
  return internal::walk_map(node, [&out](const std::string& key, const Node& value) -> std::optional<Diagnostic> {
    T item{};
    if (auto d = read_value(value, item)) return d;
    out.emplace(key, std::move(item));
    return std::nullopt;
  });
}

template <typename T>
std::optional<Diagnostic> read_value(const Node& node, std::vector<std::pair<std::string, T>>& out) {
  out.clear();
  return internal::walk_map(node, [&out](const std::string& key, const Node& value) -> std::optional<Diagnostic> {
    T item{};
    if (auto d = read_value(value, item)) return d;
    out.emplace_back(key, std::move(item));
    return std::nullopt;
  });
}

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_READER_H_
