#include "core/model/requests.h"

#include <array>
#include <optional>
#include <utility>

#include "core/ticket/vocabulary.h"

namespace tarnwick::core::model {
namespace {

using support::bind_field;
using support::Json;
using support::JsonField;
using support::JsonRead;
using support::JsonReadError;
using support::JsonRecordShape;
using support::Presence;
using support::UnknownKeys;

inline constexpr std::string_view kDefaultLabelColor = "slate";

template <typename T>
JsonRead<T> finish(JsonRead<void> read, T&& value) {
  if (!read.ok()) return std::move(read).error();
  return std::forward<T>(value);
}

JsonRead<std::vector<std::string>> read_strings(const Json& value) {
  return support::read_sequence(value, support::read_string);
}

JsonRead<project::LabelMap> read_label_map(const Json& value) { return support::read_map(value, read_label); }

JsonRead<project::EstimateSystem> read_estimate_system(const Json& value) {
  static constexpr std::array<std::string_view, 3> kWords = {"tshirt", "fibonacci", "duration"};
  JsonRead<size_t> index = support::read_word(value, kWords);
  if (!index.ok()) return std::move(index).error();
  return project::EstimateSystem(project::EstimateSystem::kAll[*index]);
}

JsonField aliased(JsonField field, std::string_view alias) {
  field.aliases.push_back(alias);
  return field;
}

JsonRead<project::TypeConfig> read_type_config(const Json& value) {
  project::TypeConfig config;
  const std::array fields = {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
      bind_field("values", Presence::kDefaulted, config.values, read_label_map),
  };
  return finish(support::read_record(value, {"TypeConfig", UnknownKeys::kSkip}, fields), std::move(config));
}

JsonRead<project::DueConfig> read_due_config(const Json& value) {
  project::DueConfig config;
  const std::array fields = {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
      aliased(bind_field("attentionDays", Presence::kDefaulted, config.attention_days, support::read_u32),
              "attention_days"),
  };
  return finish(support::read_record(value, {"DueConfig", UnknownKeys::kSkip}, fields), std::move(config));
}

JsonRead<project::StartConfig> read_start_config(const Json& value) {
  project::StartConfig config;
  const std::array fields = {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
  };
  return finish(support::read_record(value, {"StartConfig", UnknownKeys::kSkip}, fields), std::move(config));
}

JsonRead<project::EstimateConfig> read_estimate_config(const Json& value) {
  project::EstimateConfig config;
  const std::array fields = {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
      bind_field("system", Presence::kDefaulted, config.system, read_estimate_system),
      bind_field("values", Presence::kDefaulted, config.values, read_strings),
      aliased(bind_field("hoursPerDay", Presence::kDefaulted, config.hours_per_day, support::read_f64),
              "hours_per_day"),
      aliased(bind_field("daysPerWeek", Presence::kDefaulted, config.days_per_week, support::read_f64),
              "days_per_week"),
  };
  return finish(support::read_record(value, {"EstimateConfig", UnknownKeys::kSkip}, fields), std::move(config));
}

}  // namespace

JsonRead<EditTicketRequest> read_edit_ticket_request(const Json& value) {
  EditTicketRequest request;
  const std::array fields = {
      bind_field("projectId", Presence::kRequired, request.project_id, support::read_string),
      bind_field("ticketKey", Presence::kRequired, request.ticket_key, support::read_string),
      bind_field("expectedHash", Presence::kRequired, request.expected_hash, support::read_string),
      bind_field("edit", Presence::kRequired, request.edit, ticket::read_ticket_edit),
  };
  return finish(support::read_record(value, {"EditTicketRequest", UnknownKeys::kRefuse}, fields), std::move(request));
}

JsonRead<CreateTicketRequest> read_create_ticket_request(const Json& value) {
  CreateTicketRequest request;
  storage::NewTicket& ticket = request.ticket;
  auto nullable_status = [](const Json& v) { return support::read_nullable(v, ticket::status_from_json); };
  auto nullable_priority = [](const Json& v) { return support::read_nullable(v, ticket::priority_from_json); };
  auto checklist = [](const Json& v) { return support::read_sequence(v, ticket::read_new_checklist_item); };
  const std::array fields = {
      bind_field("projectId", Presence::kRequired, request.project_id, support::read_string),
      bind_field("title", Presence::kRequired, ticket.title, support::read_string),
      bind_field("properties", Presence::kDefaulted, ticket.properties, ticket::read_ticket_properties),
      bind_field("description", Presence::kDefaulted, ticket.description, support::read_string),
      bind_field("status", Presence::kDefaulted, ticket.status, nullable_status),
      bind_field("priority", Presence::kDefaulted, ticket.priority, nullable_priority),
      bind_field("labels", Presence::kDefaulted, ticket.labels, read_strings),
      bind_field("checklist", Presence::kDefaulted, ticket.checklist, checklist),
  };
  const JsonRecordShape shape{"CreateTicketRequest", UnknownKeys::kRefuseUnlisted, /*accepts_array=*/false};
  return finish(support::read_record(value, shape, fields), std::move(request));
}

JsonRead<VisibleUiProbe> read_visible_ui_probe(const Json& value) {
  VisibleUiProbe probe;
  const std::array fields = {
      bind_field("projectId", Presence::kRequired, probe.project_id, support::read_string),
      bind_field("rowCount", Presence::kRequired, probe.row_count, support::read_u64),
      bind_field("rowTitles", Presence::kRequired, probe.row_titles, read_strings),
      bind_field("lastSequence", Presence::kRequired, probe.last_sequence, support::read_u64),
      bind_field("viewportWidth", Presence::kRequired, probe.viewport_width, support::read_u32),
      bind_field("viewportHeight", Presence::kRequired, probe.viewport_height, support::read_u32),
  };
  return finish(support::read_record(value, {"VisibleUiProbe", UnknownKeys::kSkip}, fields), std::move(probe));
}

support::OrderedJson to_json(const VisibleUiProbe& probe) {
  support::OrderedJson out = support::OrderedJson::object();
  out["projectId"] = probe.project_id;
  out["rowCount"] = probe.row_count;
  out["rowTitles"] = probe.row_titles;
  out["lastSequence"] = probe.last_sequence;
  out["viewportWidth"] = probe.viewport_width;
  out["viewportHeight"] = probe.viewport_height;
  return out;
}

JsonRead<RebuildReason> read_rebuild_reason(const Json& value) {
  JsonRead<size_t> index = support::read_word(value, kRebuildReasonWords);
  if (!index.ok()) return std::move(index).error();
  return static_cast<RebuildReason>(*index);
}

JsonRead<ProjectReference> read_project_reference(const Json& value) {
  ProjectReference reference;
  reference.key.clear();
  reference.starred = false;
  reference.order = 0;
  const std::array fields = {
      bind_field("id", Presence::kRequired, reference.id, support::read_string),
      bind_field("name", Presence::kRequired, reference.name, support::read_string),
      bind_field("rootPath", Presence::kRequired, reference.root_path, support::read_string),
      bind_field("key", Presence::kDefaulted, reference.key, support::read_string),
      bind_field("theme", Presence::kRequired, reference.theme, support::read_string),
      bind_field("starred", Presence::kDefaulted, reference.starred, support::read_bool),
      bind_field("reachable", Presence::kRequired, reference.reachable, support::read_bool),
      bind_field("order", Presence::kDefaulted, reference.order, support::read_u32),
      bind_field("labels", Presence::kDefaulted, reference.labels, read_label_map),
      bind_field("properties", Presence::kDefaulted, reference.properties, read_properties_config),
  };
  return finish(support::read_record(value, {"ProjectReference", UnknownKeys::kSkip}, fields), std::move(reference));
}

JsonRead<project::Label> read_label(const Json& value) {
  project::Label label{.name = "", .color = std::string(kDefaultLabelColor)};
  const std::array fields = {
      bind_field("name", Presence::kRequired, label.name, support::read_string),
      bind_field("color", Presence::kDefaulted, label.color, support::read_string),
  };
  return finish(support::read_record(value, {"Label", UnknownKeys::kSkip}, fields), std::move(label));
}

JsonRead<project::PropertiesConfig> read_properties_config(const Json& value) {
  project::PropertiesConfig config;
  const std::array fields = {
      bind_field("type", Presence::kDefaulted, config.type, read_type_config),
      bind_field("due", Presence::kDefaulted, config.due, read_due_config),
      bind_field("start", Presence::kDefaulted, config.start, read_start_config),
      bind_field("estimate", Presence::kDefaulted, config.estimate, read_estimate_config),
  };
  return finish(support::read_record(value, {"PropertiesConfig", UnknownKeys::kSkip}, fields), std::move(config));
}

}  // namespace tarnwick::core::model
