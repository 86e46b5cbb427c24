// Checks the quick block reader against the general one. The bytes are read
// twice: as a YAML text of their own, and as the choices of a small writer
// of header-like texts (simple keys, nested blocks, sequences, values that
// sit on the edge of what reads as plain). Whenever the quick reader takes
// a text, the general reader must read it too, to the same tree field for
// field, and the subset check and the mapping's checks must pass it (a
// ticket read for its row skips those for front matter the quick reader
// takes); the quick reader may only give up, never differ.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/yaml/mapping.h"
#include "core/yaml/node_dump.h"
#include "core/yaml/plain_block.h"
#include "core/yaml/reader.h"
#include "core/yaml/subset.h"

namespace {

using namespace tarnwick::core::yaml;  // NOLINT: a fuzz driver

void agree(std::string_view text) {
  std::optional<Node> quick = read_plain_block(text);
  if (!quick) return;
  ReadResult<Node> general = parse_document(text);
  if (!general.ok() || dump_node(*general) != dump_node(*quick) || validate_subset(text).has_value() ||
      Mapping::check(text).has_value()) {
    std::fprintf(stderr, "the readers differ on:\n%.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  }
}

// Reads choices off the fuzz bytes; zeros once they run out.
class Choices {
 public:
  explicit Choices(std::string_view bytes) : bytes_(bytes) {}
  size_t next(size_t bound) {
    if (pos_ >= bytes_.size()) return 0;
    return static_cast<unsigned char>(bytes_[pos_++]) % bound;
  }
  bool exhausted() const { return pos_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

constexpr std::string_view kKeys[] = {"id",   "kind",  "occurred_at", "actor", "changes", "type", "name", "field",
                                      "from", "to",    "true",        "null",  "_x1",     "K",    "a-b",  "a b",
                                      "é",    "\"q\"", "? k",         "<<",    "-k",      "k.v"};

constexpr std::string_view kValues[] = {"human",
                                        "evt_2c7a90d5",
                                        "2026-07-20T00:00:00.000Z",
                                        "-1",
                                        "1",
                                        "1.5",
                                        "~",
                                        "null",
                                        "a:b",
                                        "a: b",
                                        "a #b",
                                        "a#b",
                                        "...",
                                        "---",
                                        "x,y",
                                        "[a]",
                                        "a[b]",
                                        "{a}",
                                        "a}b",
                                        "é",
                                        "Ünïcode",
                                        "\u00a0x",
                                        "x\u00a0",
                                        "a\u2028b",
                                        "\u3000",
                                        "?x",
                                        ":x",
                                        "x:",
                                        "@x",
                                        "%x",
                                        "'q'",
                                        "\"q\"",
                                        "a  b",
                                        "a ",
                                        " a",
                                        "a\tb",
                                        "!t",
                                        "&a",
                                        "*a",
                                        "|",
                                        ">",
                                        "-",
                                        "- x",
                                        "--",
                                        "0x1f",
                                        "True",
                                        "é\u0085",
                                        "\U0001F600",
                                        "\ufeffx",
                                        "x\ufeff",
                                        "a\rb",
                                        "\x7f",
                                        "\xc3",
                                        "\xe2\x80",
                                        ".inf",
                                        "a'b",
                                        "a\"b",
                                        "a\\b",
                                        "a=b",
                                        "<x>",
                                        "a?b",
                                        "a,",
                                        "a]",
                                        "1:30",
                                        "\"x\"",
                                        "\"\"",
                                        "\" a \"",
                                        "\"a: b\"",
                                        "\"[x] y\"",
                                        "\"a\\\"b\"",
                                        "\"a\" b",
                                        "\"é\"",
                                        "\"true\"",
                                        "\"\u00a0\"",
                                        "\"a # b\"",
                                        "\"'\"",
                                        "\"x",
                                        "\"\\n\"",
                                        "? x",
                                        ": x",
                                        "%YAML",
                                        "[a, #c]",
                                        "{a: b #c}",
                                        "--- x"};

// Whole lines that leave the shape in ways a block can hide them: document
// markers and directives, explicit and empty keys, flow collections with a
// comment inside, as a line of their own at the block's indentation.
constexpr std::string_view kOddLines[] = {
    "---",          "...",      "--- x",  "... x", "? k",   "? k: v",    "?",      ": v",        ":",
    "%YAML 1.2",    "%TAG ! x", "%x",     "- ---", "- ...", "- ? k",     "- : v",  "k: [a, # c", "  b]",
    "k: {a: b # c", "}",        "k: [a,", "  # c", "  b]",  "? [a, # c", "  b]: v"};

void write_block(Choices& c, std::string& out, size_t indent, size_t depth);

void write_scalar(Choices& c, std::string& out) {
  out += kValues[c.next(std::size(kValues))];
  if (c.next(8) == 0) out += kValues[c.next(std::size(kValues))];
}

void write_sequence(Choices& c, std::string& out, size_t indent, size_t depth) {
  const size_t items = 1 + c.next(3);
  for (size_t i = 0; i < items; ++i) {
    out.append(indent, ' ');
    out += c.next(10) == 0 ? "-  " : "- ";
    if (depth < 4 && c.next(2) == 0) {
      // A mapping in the item: its first key on the dash's line.
      std::string block;
      write_block(c, block, indent + 2, depth + 1);
      out += block.substr(indent + 2);
    } else {
      write_scalar(c, out);
      out += '\n';
    }
  }
}

void write_block(Choices& c, std::string& out, size_t indent, size_t depth) {
  const size_t entries = 1 + c.next(4);
  for (size_t i = 0; i < entries; ++i) {
    out.append(c.next(12) == 0 ? indent + 1 : indent, ' ');
    out += kKeys[c.next(std::size(kKeys))];
    out += ':';
    const size_t form = depth < 4 ? c.next(6) : 0;
    static constexpr size_t kSteps[] = {2, 2, 2, 1, 3, 4, 0};
    const size_t step = kSteps[c.next(std::size(kSteps))];
    if (form <= 1) {
      out += c.next(10) == 0 ? "  " : " ";
      write_scalar(c, out);
      if (c.next(12) == 0) out += ' ';
      out += '\n';
    } else if (form == 2) {
      out += '\n';
    } else if (form == 3) {
      out += '\n';
      write_block(c, out, indent + (step == 0 ? 2 : step), depth + 1);
    } else {
      out += '\n';
      write_sequence(c, out, indent + step, depth + 1);
    }
    if (c.next(24) == 0) out += c.next(2) == 0 ? "\n" : "# note\n";
    if (c.next(16) == 0) {
      out.append(c.next(3) == 0 ? 0 : indent + c.next(3), ' ');
      out += kOddLines[c.next(std::size(kOddLines))];
      out += '\n';
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  agree(bytes);
  Choices choices(bytes);
  while (!choices.exhausted()) {
    std::string text;
    write_block(choices, text, 0, 0);
    agree(text);
  }
  return 0;
}
