/*
 * Builds the text by appending literals and encoded values; the two empty maps are fixed text, so
 * encode_scalar is the only YAML writing involved.
 */
#include "core/project/new_project.h"

#include "core/project/project.h"
#include "core/yaml/scalar.h"

namespace tarnwick::core::project {

std::string render_new_project(std::string_view id, std::string_view name, std::string_view key, std::string_view theme,
                               std::string_view created_at) {
  std::string out;
  out += "format: ";
  out += kProjectFormat;
  out += '\n';
  // The order of this list is the order of the lines.
  for (auto [field, value] : {std::pair{"id", id}, std::pair{"name", name}, std::pair{"key", key},
                              std::pair{"theme", theme}, std::pair{"created_at", created_at}}) {
    out += field;
    out += ": ";
    out += yaml::encode_scalar(value);
    out += '\n';
  }
  out += "people: {}\n";
  out += "labels: {}\n";
  return out;
}

}  // namespace tarnwick::core::project
