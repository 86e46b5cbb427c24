// ProjectReference: one known project, as the registry stores it and as the
// front end and the command line receive it.
//
// A plain value; the registry hands out copies. Its JSON members stand in a
// fixed order and are all always written.
#ifndef TARNWICK_CORE_MODEL_PROJECT_REFERENCE_H_
#define TARNWICK_CORE_MODEL_PROJECT_REFERENCE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/project/project.h"
#include "support/json.h"

namespace tarnwick::core::model {

struct ProjectReference {
  std::string id;
  std::string name;
  std::string root_path;  // the project folder as text, as given
  std::string key;
  std::string theme;
  bool starred = false;
  bool reachable = true;
  uint32_t order = 0;
  project::LabelMap labels;  // by slug, byte order
  project::PropertiesConfig properties;

  // The reference of a project read from the folder `root`. The user's own
  // values start as: not starred, reachable, order 0; the registry puts its
  // own in afterwards.
  static ProjectReference from_project(const project::Project& project, std::string_view root);

  friend bool operator==(const ProjectReference&, const ProjectReference&) = default;
};

// {"id", "name", "rootPath", "key", "theme", "starred", "reachable", "order",
// "labels", "properties"}.
support::OrderedJson to_json(const ProjectReference& reference);
// Compact, as answers to the front end are sent.
std::string to_compact_json(const ProjectReference& reference);
// Two-space indent with ": " between key and value, as the registry file
// holds it.
std::string to_indented_json(const ProjectReference& reference);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_PROJECT_REFERENCE_H_
