// The text of a brand-new project file, written once by project creation.
#ifndef TARNWICK_CORE_PROJECT_NEW_PROJECT_H_
#define TARNWICK_CORE_PROJECT_NEW_PROJECT_H_

#include <string>
#include <string_view>

namespace tarnwick::core::project {

// Eight lines: the format tag, then id, name, key, theme and created_at (each
// value through encode_scalar, so a name such as "a: b" comes out quoted),
// then "people: {}" and "labels: {}". There is no properties key, so every
// property of a new project is off.
std::string render_new_project(std::string_view id, std::string_view name, std::string_view key, std::string_view theme,
                               std::string_view created_at);

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_NEW_PROJECT_H_
