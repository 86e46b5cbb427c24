// The grammar of duration estimates: a positive decimal number followed by one
// unit letter, written as the person wrote it (1.5d, 01h, 2w, 30m).
#ifndef TARNWICK_CORE_PROJECT_DURATION_H_
#define TARNWICK_CORE_PROJECT_DURATION_H_

#include <optional>
#include <string_view>

namespace tarnwick::core::project {

// The unit letter (d, h, m or w) when the whole text is a duration, else
// nothing. No upper bound and no normalisation; signs, exponents, blanks,
// capital units and a zero amount are refused.
std::optional<char> parse_duration(std::string_view text);

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_DURATION_H_
