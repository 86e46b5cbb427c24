// The typed view of a project file (.tarnwick/tarnwick.yaml): identity, the
// people and labels it knows, and the settings of the optional ticket
// properties, with the JSON forms in which labels and property settings reach
// the front end and the command line.
//
// Everything here is a plain value that owns its texts; maps are ordered by
// key in byte order, so every listing derived from them comes out sorted.
#ifndef TARNWICK_CORE_PROJECT_PROJECT_H_
#define TARNWICK_CORE_PROJECT_PROJECT_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/ticket/vocabulary.h"
#include "support/json.h"

namespace tarnwick::core::ticket {
struct TicketEdit;
struct TicketProperties;
}  // namespace tarnwick::core::ticket

namespace tarnwick::core::project {

// The one format tag this build reads and writes.
inline constexpr std::string_view kProjectFormat = "tarnwick.project/v1";

// The estimate vocabularies, in declaration order; written as their words in
// YAML and JSON alike.
class EstimateSystem {
 public:
  enum Value : uint8_t { kTshirt, kFibonacci, kDuration };
  static constexpr std::array<Value, 3> kAll = {kTshirt, kFibonacci, kDuration};

  constexpr EstimateSystem(Value value) : value_(value) {}  // NOLINT: an EstimateSystem is its value
  constexpr operator Value() const { return value_; }       // NOLINT: lets switch see the cases

  // Exactly one of the three words (case-sensitive, no trimming), else nothing.
  static std::optional<EstimateSystem> parse(std::string_view text);
  // "tshirt", "fibonacci", "duration".
  std::string_view word() const;

 private:
  Value value_;
};

struct Person {
  std::string name;
  friend bool operator==(const Person&, const Person&) = default;
};

// A label of the project, or one allowed ticket type value.
struct Label {
  std::string name;
  std::string color;
  friend bool operator==(const Label&, const Label&) = default;
};

using LabelMap = std::map<std::string, Label>;

inline constexpr uint32_t kDefaultAttentionDays = 7;
inline constexpr double kDefaultHoursPerDay = 8;
inline constexpr double kDefaultDaysPerWeek = 5;

struct TypeConfig {
  bool enabled = false;
  LabelMap values;
  friend bool operator==(const TypeConfig&, const TypeConfig&) = default;
};

struct DueConfig {
  bool enabled = false;
  uint32_t attention_days = kDefaultAttentionDays;
  friend bool operator==(const DueConfig&, const DueConfig&) = default;
};

struct StartConfig {
  bool enabled = false;
  friend bool operator==(const StartConfig&, const StartConfig&) = default;
};

struct EstimateConfig {
  bool enabled = false;
  EstimateSystem system = EstimateSystem::kTshirt;
  // The ordered t-shirt sizes; used by the tshirt system only.
  std::vector<std::string> values;
  double hours_per_day = kDefaultHoursPerDay;
  double days_per_week = kDefaultDaysPerWeek;

  // The values this config's scale reads, worded for people and agents:
  // "one of xs, s, m, l, xl", "a number and a unit, such as 2h, 1.5d or 1w".
  std::string vocabulary() const;

  friend bool operator==(const EstimateConfig&, const EstimateConfig&) = default;
};

struct PropertiesConfig {
  TypeConfig type;
  DueConfig due;
  StartConfig start;
  EstimateConfig estimate;

  bool enabled(ticket::Property property) const;

  // Judges one value of one property before it is written (property_rules.cc):
  // the property must be on and the value one this project can read. Answers
  // the value in the form to store (trimmed).
  error::Checked<std::string> accept(ticket::Property property, std::string_view value) const;

  // Judges the property values of a new ticket (type, due, start, estimate
  // in that order); an absent value is not judged. Answers the first refusal.
  error::Checked<void> accept_new(const ticket::TicketProperties& values) const;

  // Judges the property parts of an edit in the same order: a set value as
  // accept does, a removal only for the property being on, so a project that
  // switched a property off can neither set nor clear it by an edit.
  error::Checked<void> accept_edit(const ticket::TicketEdit& edit) const;

  friend bool operator==(const PropertiesConfig&, const PropertiesConfig&) = default;
};

// What the YAML reader fills from the whole project file before any check.
// Optional members are the ones the file may leave out.
struct ProjectFields {
  std::string format;
  std::string id;
  std::string name;
  std::string key;
  std::optional<std::string> theme;
  std::string created_at;
  std::map<std::string, Person> people;
  LabelMap labels;
  PropertiesConfig properties;
};

inline constexpr std::string_view kDefaultTheme = "indigo";

struct Project {
  // As read, not trimmed.
  std::string id;
  std::string name;
  std::string key;
  std::string theme{kDefaultTheme};
  std::string created_at;
  PropertiesConfig properties;
  std::map<std::string, Person> people;
  LabelMap labels;
  // Top-level keys this build does not read, in file order.
  std::vector<std::string> extra_keys;
  friend bool operator==(const Project&, const Project&) = default;
};

// JSON forms, members in the fixed order the records use.
support::OrderedJson to_json(const Label& label);
support::OrderedJson to_json(const LabelMap& labels);
support::OrderedJson to_json(const TypeConfig& config);
support::OrderedJson to_json(const DueConfig& config);
support::OrderedJson to_json(const StartConfig& config);
support::OrderedJson to_json(const EstimateConfig& config);
support::OrderedJson to_json(const PropertiesConfig& config);

}  // namespace tarnwick::core::project

#endif  // TARNWICK_CORE_PROJECT_PROJECT_H_
