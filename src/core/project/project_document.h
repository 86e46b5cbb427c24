// ProjectDocument: the project file held as an order- and line-preserving
// Mapping together with the typed Project read from it.
//
// Settings edits change lines of the mapping in place and the typed fields
// beside them, so comments, key order, formatting, keys this build does not
// read and values under switched-off properties survive every edit. A setter
// checks its input first and changes both or neither; it answers the complete
// new file text, which the caller writes atomically. Nothing here touches the
// disk. A document is a plain value owned by one caller at a time.
#ifndef TARNWICK_CORE_PROJECT_PROJECT_DOCUMENT_H_
#define TARNWICK_CORE_PROJECT_PROJECT_DOCUMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/project/project.h"
#include "core/ticket/vocabulary.h"
#include "core/yaml/mapping.h"

namespace tarnwick::core::project {

class ProjectDocument {
 public:
  // The file's text to a document, or the one Diagnostic that says why it is
  // not a project file this build can use: YAML outside the subset (with its
  // line), "Project metadata is invalid: ..." (with the reader's line), a
  // newer format (unsupported_version), or a failed field check (no line).
  static error::Checked<ProjectDocument> parse(std::string_view text);

  const Project& project() const { return project_; }
  const yaml::Mapping& mapping() const { return mapping_; }
  // The blocks' texts joined: the file as it stands.
  std::string text() const;

  // Settings edits. Each answers the new file text or a parse_failed
  // Diagnostic without line, in which case nothing has changed. Besides the
  // refusals of each setter, an edit whose text would not read back to the
  // settings it sets (possible only in unusual hand-written files) is refused
  // with "This change cannot be written into .tarnwick/tarnwick.yaml as the
  // file stands; edit the file by hand".
  error::Checked<std::string> set_name(std::string_view name);
  error::Checked<std::string> set_theme(std::string_view theme);
  error::Checked<std::string> add_label(std::string_view slug, std::string_view name, std::string_view color);
  error::Checked<std::string> update_label(std::string_view slug, std::optional<std::string_view> name,
                                           std::optional<std::string_view> color);
  error::Checked<std::string> remove_label(std::string_view slug);
  error::Checked<std::string> add_type_value(std::string_view slug, std::string_view name, std::string_view color);
  error::Checked<std::string> update_type_value(std::string_view slug, std::optional<std::string_view> name,
                                                std::optional<std::string_view> color);
  error::Checked<std::string> remove_type_value(std::string_view slug);
  error::Checked<std::string> set_tshirt_scale(const std::vector<std::string>& values);
  // The three below never refuse.
  error::Checked<std::string> set_attention_days(uint32_t days);
  error::Checked<std::string> set_estimate_system(EstimateSystem system);
  error::Checked<std::string> set_property_enabled(ticket::Property property, bool enabled);
  error::Checked<std::string> set_estimate_conversion(double hours_per_day, double days_per_week);

 private:
  ProjectDocument(yaml::Mapping mapping, Project project)
      : mapping_(std::move(mapping)), project_(std::move(project)) {}

  // Runs `change` on copies of the mapping and the Project and keeps both
  // only when it succeeds and the new text reads back to the new Project, so
  // a refusal, or a failed edit halfway through a setter, leaves the
  // document as it was. Answers the new text.
  template <typename Change>
  error::Checked<std::string> edit(Change&& change);

  yaml::Mapping mapping_;
  Project project_;
};

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_PROJECT_DOCUMENT_H_
