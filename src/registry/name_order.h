// The order in which the registry arranges entries that carry no `order`
// of their own when it loads: by name, case-insensitively, with a fixed
// tie-break so that the result never depends on the order in the file.
#ifndef TARNWICK_REGISTRY_NAME_ORDER_H_
#define TARNWICK_REGISTRY_NAME_ORDER_H_

#include <compare>
#include <string>
#include <string_view>

namespace tarnwick::registry {

// Full Unicode lower-casing (root locale: "ẞ" becomes "ß", a final capital
// sigma becomes "ς"). Text that is not UTF-8 is lower-cased with its bad
// bytes read as U+FFFD.
std::string lower_cased(std::string_view text);

// First name against second: the lower-cased names byte by byte, a prefix
// first; when those are equal, the names themselves byte by byte with the
// operands swapped, so "alpha" comes before "Alpha".
std::strong_ordering as_drawn(std::string_view first, std::string_view second);

}  // namespace tarnwick::registry

#endif  // TARNWICK_REGISTRY_NAME_ORDER_H_
