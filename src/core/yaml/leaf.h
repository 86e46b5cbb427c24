// The value a key is set to when a block is written afresh.
#ifndef TARNWICK_CORE_YAML_LEAF_H_
#define TARNWICK_CORE_YAML_LEAF_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick::core::yaml {

class Leaf {
 public:
  // A text written through encode_scalar.
  struct Scalar {
    std::string text;
  };
  // A text written unchanged (numbers).
  struct Raw {
    std::string text;
  };
  // Texts written as a block list, each item through encode_scalar; an empty
  // list is written "[]".
  struct List {
    std::vector<std::string> items;
  };

  Leaf(Scalar scalar) : value_(std::move(scalar)) {}  // NOLINT(google-explicit-constructor)
  Leaf(Raw raw) : value_(std::move(raw)) {}           // NOLINT(google-explicit-constructor)
  Leaf(List list) : value_(std::move(list)) {}        // NOLINT(google-explicit-constructor)

  // The lines of `key` holding this value at `indent` spaces; the key is
  // written unchanged and every line ends with a line feed:
  //   "{indent}key: value\n", or "{indent}key:\n{indent}  - item\n..." for a list.
  std::string render(uint16_t indent, std::string_view key) const;

  const std::variant<Scalar, Raw, List>& value() const { return value_; }

 private:
  std::variant<Scalar, Raw, List> value_;
};

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_LEAF_H_
