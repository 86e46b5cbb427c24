/*
 * Turns the text of a project file into a ProjectFields, one record type at a time.
 * read_project_fields parses the text into a Node tree and reads the top-level mapping; nested
 * records go through the read_value overload for their type. Each overload either fills `out` and
 * returns nullopt or returns a Diagnostic. The first Diagnostic to reach the top is returned in
 * place of the fields, so a caller does not get a half-read project.
 */
#include "core/project/project_reader.h"

#include <string>

#include "core/project/grammar.h"

namespace tarnwick::core::project {

using yaml::Node;
using yaml::StructReader;

std::optional<Diagnostic> read_value(const Node& node, Person& out) {
  return StructReader(node, "Person").required("name", out.name).finish();
}

std::optional<Diagnostic> read_value(const Node& node, Label& out) {
  // The default has to be in place before the reading, because a label without a `color` key is
  // valid and keeps what is set here.
  out.color = default_label_color();
  return StructReader(node, "Label").required("name", out.name).optional("color", out.color).finish();
}

std::optional<Diagnostic> read_value(const Node& node, EstimateSystem& out) {
  // Being a scalar is not enough. A plain `12` resolves to a number and is refused here for its
  // type, while `points` is a string and gets the unknown-variant message below.
  if (!node.is_scalar() || yaml::resolve(node).type != yaml::ScalarType::kString) {
    return yaml::invalid_type(node, "variant identifier");
  }
  std::optional<EstimateSystem> system = EstimateSystem::parse(node.value);
  if (!system) {
    return Diagnostic::parse_failed(
        "unknown variant `" + node.value + "`, expected one of `tshirt`, `fibonacci`, `duration`", node.line);
  }
  out = *system;
  return std::nullopt;
}

std::optional<Diagnostic> read_value(const Node& node, TypeConfig& out) {
  // Starting from a fresh value drops whatever `out` held before, so an absent key ends at the
  // struct's own default.
  out = TypeConfig{};
  return StructReader(node, "TypeConfig").optional("enabled", out.enabled).optional("values", out.values).finish();
}

std::optional<Diagnostic> read_value(const Node& node, DueConfig& out) {
  out = DueConfig{};
  return StructReader(node, "DueConfig")
      .optional("enabled", out.enabled)
      .optional("attention_days", out.attention_days, {"attentionDays"})
      .finish();
}

std::optional<Diagnostic> read_value(const Node& node, StartConfig& out) {
  out = StartConfig{};
  return StructReader(node, "StartConfig").optional("enabled", out.enabled).finish();
}

std::optional<Diagnostic> read_value(const Node& node, EstimateConfig& out) {
  out = EstimateConfig{};
  return StructReader(node, "EstimateConfig")
      .optional("enabled", out.enabled)
      .optional("system", out.system)
      .optional("values", out.values)
      .optional("hours_per_day", out.hours_per_day, {"hoursPerDay"})
      .optional("days_per_week", out.days_per_week, {"daysPerWeek"})
      .finish();
}

std::optional<Diagnostic> read_value(const Node& node, PropertiesConfig& out) {
  out = PropertiesConfig{};
  return StructReader(node, "PropertiesConfig")
      .optional("type", out.type)
      .optional("due", out.due)
      .optional("start", out.start)
      .optional("estimate", out.estimate)
      .finish();
}

error::Checked<ProjectFields> read_project_fields(std::string_view text) {
  yaml::ReadResult<Node> document = yaml::parse_document(text);
  if (!document.ok()) return std::move(document).diagnostic();
  Node root = std::move(document).value();
  // A file with nothing in it is an empty project file, not a scalar: say
  // which key it lacks first.
  if (root.is_null() && !root.is_tagged()) {
    // Saved first, because assigning a fresh Node would lose the position that a missing-key
    // Diagnostic can point to.
    uint32_t line = root.line;
    root = Node{};
    root.kind = yaml::NodeKind::kMapping;
    root.line = line;
  }
  ProjectFields fields;
  // `format` is asked for first, so an empty text is refused for it although `id`, `name`, `key`
  // and `created_at` are missing too.
  std::optional<Diagnostic> fault = StructReader(root, "ProjectFields")
                                        .required("format", fields.format)
                                        .required("id", fields.id)
                                        .required("name", fields.name)
                                        .required("key", fields.key)
                                        .optional("theme", fields.theme)
                                        .required("created_at", fields.created_at)
                                        .optional("people", fields.people)
                                        .optional("labels", fields.labels)
                                        .optional("properties", fields.properties)
                                        .finish();
  if (fault) return *std::move(fault);
  return fields;
}

}  // namespace tarnwick::core::project
