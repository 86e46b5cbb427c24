// The small grammars of the project file that the setters, project creation
// and the ticket-key grammar share: project keys, preset ids (themes and
// colours), label slugs and label names.
#ifndef TARNWICK_CORE_PROJECT_GRAMMAR_H_
#define TARNWICK_CORE_PROJECT_GRAMMAR_H_

#include <string>
#include <string_view>

#include "core/error/checked.h"
#include "core/error/error.h"

namespace tarnwick::core::project {

// Shown by every refusal of a slug (labels, type values, t-shirt sizes).
inline constexpr std::string_view kLabelSlugRule =
    "A label slug is lowercase letters and digits, optionally separated by - or _, starting with a letter";
inline constexpr std::string_view kLabelNameRule = "A label name is a single line of 1 to 60 characters";
inline constexpr std::string_view kDefaultLabelColor = "slate";

using error::Checked;

// A to Z, then A to Z or 0 to 9; no length limit (TW, TW2, A1B).
bool is_project_key(std::string_view text);
// Not empty and no Unicode White_Space character. Themes and colours.
bool is_theme_id(std::string_view text);
// a to z, then a to z, 0 to 9, "_" or "-" (a-- and b_ pass).
bool is_label_slug(std::string_view text);
// The name trimmed of white space: 1 to 60 scalar values and no line feed
// (a carriage return passes).
Checked<std::string> validated_label_name(std::string_view text);
inline std::string default_label_color() { return std::string(kDefaultLabelColor); }

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_GRAMMAR_H_
