// Typed reading of a project file into ProjectFields, through the YAML
// reader's struct reading. The value types decide scalar typing there: an
// "enabled: yes" is a string, not a boolean, and refused as such.
//
// The read_value overloads join the YAML reader's lookup for the project's
// own record types, so maps and lists of them read like any other value.
#ifndef TARNWICK_CORE_PROJECT_PROJECT_READER_H_
#define TARNWICK_CORE_PROJECT_PROJECT_READER_H_

#include <optional>
#include <string_view>

#include "core/error/checked.h"
#include "core/error/error.h"
#include "core/project/project.h"
#include "core/yaml/reader.h"

namespace tarnwick::core::project {

std::optional<Diagnostic> read_value(const yaml::Node& node, Person& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, Label& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, EstimateSystem& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, TypeConfig& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, DueConfig& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, StartConfig& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, EstimateConfig& out);
std::optional<Diagnostic> read_value(const yaml::Node& node, PropertiesConfig& out);

// The whole text read into ProjectFields with the requiredness and defaults
// of the format; the reader's Diagnostic (with its line, when it has one)
// otherwise. An empty text reads as an empty mapping, so it is refused for
// its missing `format`.
error::Checked<ProjectFields> read_project_fields(std::string_view text);

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_PROJECT_READER_H_
