#include "registry/entry_reader.h"

#include <array>
#include <string>
#include <vector>

namespace tarnwick::registry {
namespace {

using core::model::ProjectReference;
using core::project::DueConfig;
using core::project::EstimateConfig;
using core::project::EstimateSystem;
using core::project::Label;
using core::project::LabelMap;
using core::project::PropertiesConfig;
using core::project::StartConfig;
using core::project::TypeConfig;
using support::bind_field;
using support::Json;
using support::JsonField;
using support::JsonRead;
using support::JsonRecordShape;
using support::Presence;
using support::UnknownKeys;

constexpr Presence kRequired = Presence::kRequired;
constexpr Presence kDefaulted = Presence::kDefaulted;

// The colour a label takes when its record leaves it out.
constexpr std::string_view kDefaultLabelColor = "slate";

template <typename T, size_t N>
JsonRead<T> read_as(const Json& value, std::string_view name, T& target, const std::array<JsonField, N>& fields) {
  JsonRecordShape shape{.name = name, .unknown_keys = UnknownKeys::kSkip, .accepts_array = true};
  auto read = support::read_record(value, shape, fields);
  if (!read.ok()) return std::move(read).error();
  return std::move(target);
}

JsonField with_alias(JsonField field, std::string_view alias) {
  field.aliases.push_back(alias);
  return field;
}

JsonRead<Label> read_label(const Json& value) {
  Label label;
  label.color = std::string(kDefaultLabelColor);
  const std::array fields = {
      bind_field("name", kRequired, label.name, support::read_string),
      bind_field("color", kDefaulted, label.color, support::read_string),
  };
  return read_as(value, "Label", label, fields);
}

JsonRead<LabelMap> read_labels(const Json& value) { return support::read_map(value, read_label); }

JsonRead<EstimateSystem> read_estimate_system(const Json& value) {
  static constexpr std::array<std::string_view, 3> kWords = {"tshirt", "fibonacci", "duration"};
  auto index = support::read_word(value, kWords);
  if (!index.ok()) return std::move(index).error();
  return EstimateSystem(EstimateSystem::kAll[*index]);
}

JsonRead<std::vector<std::string>> read_strings(const Json& value) {
  return support::read_sequence(value, support::read_string);
}

JsonRead<TypeConfig> read_type_config(const Json& value) {
  TypeConfig config;
  const std::array fields = {
      bind_field("enabled", kDefaulted, config.enabled, support::read_bool),
      bind_field("values", kDefaulted, config.values, read_labels),
  };
  return read_as(value, "TypeConfig", config, fields);
}

JsonRead<DueConfig> read_due_config(const Json& value) {
  DueConfig config;
  const std::array fields = {
      bind_field("enabled", kDefaulted, config.enabled, support::read_bool),
      with_alias(bind_field("attentionDays", kDefaulted, config.attention_days, support::read_u32), "attention_days"),
  };
  return read_as(value, "DueConfig", config, fields);
}

JsonRead<StartConfig> read_start_config(const Json& value) {
  StartConfig config;
  const std::array fields = {
      bind_field("enabled", kDefaulted, config.enabled, support::read_bool),
  };
  return read_as(value, "StartConfig", config, fields);
}

JsonRead<EstimateConfig> read_estimate_config(const Json& value) {
  EstimateConfig config;
  const std::array fields = {
      bind_field("enabled", kDefaulted, config.enabled, support::read_bool),
      bind_field("system", kDefaulted, config.system, read_estimate_system),
      bind_field("values", kDefaulted, config.values, read_strings),
      with_alias(bind_field("hoursPerDay", kDefaulted, config.hours_per_day, support::read_f64), "hours_per_day"),
      with_alias(bind_field("daysPerWeek", kDefaulted, config.days_per_week, support::read_f64), "days_per_week"),
  };
  return read_as(value, "EstimateConfig", config, fields);
}

JsonRead<PropertiesConfig> read_properties(const Json& value) {
  PropertiesConfig config;
  const std::array fields = {
      bind_field("type", kDefaulted, config.type, read_type_config),
      bind_field("due", kDefaulted, config.due, read_due_config),
      bind_field("start", kDefaulted, config.start, read_start_config),
      bind_field("estimate", kDefaulted, config.estimate, read_estimate_config),
  };
  return read_as(value, "PropertiesConfig", config, fields);
}

}  // namespace

JsonRead<ProjectReference> read_registry_entry(const Json& value) {
  ProjectReference entry;
  const std::array fields = {
      bind_field("id", kRequired, entry.id, support::read_string),
      bind_field("name", kRequired, entry.name, support::read_string),
      bind_field("rootPath", kRequired, entry.root_path, support::read_string),
      bind_field("key", kDefaulted, entry.key, support::read_string),
      bind_field("theme", kRequired, entry.theme, support::read_string),
      bind_field("starred", kDefaulted, entry.starred, support::read_bool),
      bind_field("reachable", kRequired, entry.reachable, support::read_bool),
      bind_field("order", kDefaulted, entry.order, support::read_u32),
      bind_field("labels", kDefaulted, entry.labels, read_labels),
      bind_field("properties", kDefaulted, entry.properties, read_properties),
  };
  return read_as(value, "ProjectReference", entry, fields);
}

}  // namespace tarnwick::registry
