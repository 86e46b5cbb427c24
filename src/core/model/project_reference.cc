/*
 * Copies a project's settings into a reference and writes references as JSON. Both text forms dump
 * the one value built by to_json, so they differ in white space only, and a member added there
 * reaches both.
 */
#include "core/model/project_reference.h"

namespace tarnwick::core::model {

ProjectReference ProjectReference::from_project(const project::Project& project, std::string_view root) {
  ProjectReference reference;
  reference.id = project.id;
  reference.name = project.name;
  // Kept as given, neither resolved nor normalised: "./code/../tarnwick/" stays exactly that. The
  // copy frees the reference from the caller's buffer.
  reference.root_path = std::string(root);
  reference.key = project.key;
  reference.theme = project.theme;
  reference.labels = project.labels;
  reference.properties = project.properties;
  // The starred, reachable and order members are left at their declared defaults.
  return reference;
}

support::OrderedJson to_json(const ProjectReference& reference) {
  support::OrderedJson out = support::OrderedJson::object();
  out["id"] = reference.id;
  out["name"] = reference.name;
  out["rootPath"] = reference.root_path;
  out["key"] = reference.key;
  out["theme"] = reference.theme;
  out["starred"] = reference.starred;
  out["reachable"] = reference.reachable;
  out["order"] = reference.order;
  out["labels"] = project::to_json(reference.labels);
  out["properties"] = project::to_json(reference.properties);
  return out;
}

std::string to_compact_json(const ProjectReference& reference) { return support::dump_json(to_json(reference)); }

std::string to_indented_json(const ProjectReference& reference) { return support::dump_json(to_json(reference), 2); }

}  // namespace tarnwick::core::model
