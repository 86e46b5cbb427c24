// The YAML subset check: refuses text that leaves the small dialect the
// system reads and writes (front matter, record headers, the project file),
// naming the first offending line.
#ifndef TARNWICK_CORE_YAML_SUBSET_H_
#define TARNWICK_CORE_YAML_SUBSET_H_

#include <optional>
#include <string_view>

#include "core/error/error.h"

namespace tarnwick::core::yaml {

// Nothing when the text stays in the subset; otherwise the Diagnostic of
// Diagnostic::subset ("Frontmatter uses YAML outside the constrained subset:
// {detail}", parse_failed) with the 1-based line that ends the check. Refused:
// tabs in structural lines, a second document marker, merge keys, a key twice
// in one scope, tags, anchors and aliases at the start of a value or item.
// Flow collections, quoted scalars and multi-line plain values are left to
// the YAML reader, which runs on the same text separately.
std::optional<Diagnostic> validate_subset(std::string_view text);

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_SUBSET_H_
