// Fuzz target: any text through the reader, the subset check and the block
// model. Whatever Mapping::parse accepts must render back byte for byte, a
// NestedMapping must give back its block, and encode_scalar must write any
// UTF-8 text so that the reader reads the same string back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/yaml/mapping.h"
#include "core/yaml/nested_mapping.h"
#include "core/yaml/reader.h"
#include "core/yaml/scalar.h"
#include "core/yaml/subset.h"
#include "support/utf8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnwick::core::yaml;
  const std::string text(reinterpret_cast<const char*>(data), size);

  (void)validate_subset(text);
  ReadResult<Node> doc = parse_document(text);
  // A NUL byte is refused, never taken for the end of the text.
  if (doc.ok()) check(text.find('\0') == std::string::npos);
  if (doc.ok()) (void)resolved_text(*doc);

  ReadResult<Mapping> mapping = Mapping::parse(text);
  if (mapping.ok()) {
    check(mapping->render() == text);
    for (const Block& block : mapping->blocks()) {
      NestedMapping nested = NestedMapping::parse(block.text);
      std::string joined = nested.header + nested.prefix;
      for (const auto& child : nested.children) joined += child.text;
      check(joined == block.text);
      if (block.key) check(mapping->line_of(*block.key).has_value());
    }
  }

  if (tarnwick::support::is_valid_utf8(text)) {
    const std::string encoded = encode_scalar(text);
    check(encoded.find('\n') == std::string::npos);
    ReadResult<Node> back = parse_document("k: " + encoded + "\n");
    check(back.ok());
    const Node* value = back->find("k");
    check(value != nullptr && value->value == text);
    check(resolve(*value).type == ScalarType::kString);
  }
  return 0;
}
