/*
 * Writes one key with its value as block lines, choosing the form by the kind of value held.
 */
#include "core/yaml/leaf.h"

#include "core/yaml/scalar.h"

namespace tarnwick::core::yaml {

std::string Leaf::render(uint16_t indent, std::string_view key) const {
  std::string pad(indent, ' ');
  std::string head = pad + std::string(key) + ":";
  if (const auto* scalar = std::get_if<Scalar>(&value_)) return head + " " + encode_scalar(scalar->text) + "\n";
  if (const auto* raw = std::get_if<Raw>(&value_)) return head + " " + raw->text + "\n";
  // Cannot throw: the other two kinds have returned above.
  const auto& list = std::get<List>(value_);
  if (list.items.empty()) return head + " []\n";
  std::string out = head + "\n";
  // At indent 2 the dash follows four spaces.
  for (const std::string& item : list.items) out += pad + "  - " + encode_scalar(item) + "\n";
  return out;
}

}  // namespace tarnwick::core::yaml
