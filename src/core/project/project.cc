/*
 * Turns estimate systems into their words and back, and project settings into JSON. The larger
 * to_json overloads call the smaller ones: properties to the four configs, the type config to the
 * label map, the map to each label. Each object gets its members in the order of the assignments,
 * so moving a line changes the output.
 */
#include "core/project/project.h"

namespace tarnwick::core::project {

using support::OrderedJson;

std::string_view EstimateSystem::word() const {
  switch (value_) {
    case EstimateSystem::kTshirt:
      return "tshirt";
    case EstimateSystem::kFibonacci:
      return "fibonacci";
    case EstimateSystem::kDuration:
      return "duration";
  }
  // Reached only if value_ holds none of the enumerators.
  return "tshirt";
}

std::optional<EstimateSystem> EstimateSystem::parse(std::string_view text) {
  // Comparing with word() keeps both directions in step, but a system left out of kAll would never
  // parse.
  for (EstimateSystem system : kAll) {
    if (text == system.word()) return system;
  }
  return std::nullopt;
}

OrderedJson to_json(const Label& label) {
  OrderedJson out = OrderedJson::object();
  out["name"] = label.name;
  out["color"] = label.color;
  return out;
}

OrderedJson to_json(const LabelMap& labels) {
  OrderedJson out = OrderedJson::object();
  for (const auto& [slug, label] : labels) out[slug] = to_json(label);
  return out;
}

OrderedJson to_json(const TypeConfig& config) {
  OrderedJson out = OrderedJson::object();
  out["enabled"] = config.enabled;
  out["values"] = to_json(config.values);
  return out;
}

OrderedJson to_json(const DueConfig& config) {
  OrderedJson out = OrderedJson::object();
  out["enabled"] = config.enabled;
  // JSON names are camelCase where the file has attention_days.
  out["attentionDays"] = config.attention_days;
  return out;
}

OrderedJson to_json(const StartConfig& config) {
  OrderedJson out = OrderedJson::object();
  out["enabled"] = config.enabled;
  return out;
}

OrderedJson to_json(const EstimateConfig& config) {
  OrderedJson out = OrderedJson::object();
  out["enabled"] = config.enabled;
  out["system"] = std::string(config.system.word());
  // Written whatever the system is, so a duration config still shows its sizes.
  out["values"] = config.values;
  out["hoursPerDay"] = config.hours_per_day;
  out["daysPerWeek"] = config.days_per_week;
  return out;
}

OrderedJson to_json(const PropertiesConfig& config) {
  OrderedJson out = OrderedJson::object();
  out["type"] = to_json(config.type);
  out["due"] = to_json(config.due);
  out["start"] = to_json(config.start);
  out["estimate"] = to_json(config.estimate);
  return out;
}

}  // namespace tarnwick::core::project
