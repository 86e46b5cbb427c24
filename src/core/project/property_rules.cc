/*
 * Judges the optional ticket values type, due, start and estimate against a project's settings,
 * and words the refusals. A value goes through accept: first the property's switch, then the
 * general check from the ticket code, then the project's own vocabulary. accept_new and
 * accept_edit run that path over a whole ticket or edit and stop at the first refusal.
 * EstimateConfig::vocabulary supplies the estimate wording both to refusals and to property_rule,
 * so the two read alike.
 */
#include "core/project/property_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/project/duration.h"
#include "core/ticket/edit_request.h"
#include "core/ticket/value_checks.h"
#include "support/debug_quote.h"

namespace tarnwick::core::project {

using error::Checked;
using ticket::Property;

namespace {

// Built once, on first use, and returned by reference, so the begin and end iterators taken from
// two calls in estimate_fits belong to the same vector.
const std::vector<std::string>& fibonacci() {
  static const std::vector<std::string> kValues = {"1", "2", "3", "5", "8", "13"};
  return kValues;
}

// Keeps the map's own iteration order, which is the order a refusal lists the types in.
std::vector<std::string> slugs(const LabelMap& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& [slug, label] : values) out.push_back(slug);
  return out;
}

// Expects the text accept has already validated. Scale values match exactly, so "M" fails on a
// scale holding "m", and an empty t-shirt scale refuses everything. A duration only has to parse;
// the parsed result is dropped.
bool estimate_fits(const EstimateConfig& config, std::string_view value) {
  switch (config.system) {
    case EstimateSystem::kTshirt:
      return std::find(config.values.begin(), config.values.end(), value) != config.values.end();
    case EstimateSystem::kFibonacci:
      return std::find(fibonacci().begin(), fibonacci().end(), value) != fibonacci().end();
    case EstimateSystem::kDuration:
      return parse_duration(value).has_value();
  }
  return false;
}

// The refusal of a property that the project has switched off.
Diagnostic property_disabled(Property property) {
  std::string_view word = property.word();
  std::string message = "This project has not enabled the ";
  message += word;
  message += " property, so a ticket in it carries no ";
  message += word;
  message += ". Turn it on in Settings under Ticket properties, or in .tarnwick/tarnwick.yaml under properties.";
  message += word;
  message += ".enabled.";
  return Diagnostic::parse_failed(std::move(message));
}

}  // namespace

// An empty t-shirt scale gets its own phrase, since "one of" would have nothing to list.
std::string EstimateConfig::vocabulary() const {
  switch (system) {
    case EstimateSystem::kTshirt:
      if (values.empty()) return "this project's t-shirt scale, which defines no values yet";
      return "one of " + ticket::joined(values);
    case EstimateSystem::kFibonacci:
      return "one of " + ticket::joined(fibonacci());
    case EstimateSystem::kDuration:
      return "a number and a unit, such as 2h, 1.5d or 1w";
  }
  return {};
}

bool PropertiesConfig::enabled(Property property) const {
  switch (property) {
    case Property::kType:
      return type.enabled;
    case Property::kDue:
      return due.enabled;
    case Property::kStart:
      return start.enabled;
    case Property::kEstimate:
      return estimate.enabled;
  }
  return false;
}

// The switch is tested first, so an off property is refused for being off even when its value is
// malformed too. On success the result is the validated text, not the argument: " 45m" comes back
// as "45m".
Checked<std::string> PropertiesConfig::accept(Property property, std::string_view value) const {
  if (!enabled(property)) return property_disabled(property);
  Checked<std::string> validated = ticket::validate_property(property, value);
  if (!validated.ok()) return std::move(validated).diagnostic();
  std::string v = std::move(validated).value();
  switch (property) {
    // Dates have no project vocabulary, so passing validate_property is enough.
    case Property::kDue:
    case Property::kStart:
      return v;
    case Property::kEstimate:
      if (estimate_fits(estimate, v)) return v;
      return Diagnostic::parse_failed("The estimate " + support::debug_quoted(v) + " is not one this project's " +
                                      std::string(estimate.system.word()) + " scale can read. Expected " +
                                      estimate.vocabulary() + ".");
    case Property::kType: {
      if (type.values.contains(v)) return v;
      std::string defined = type.values.empty() ? std::string("It defines no type values yet.")
                                                : "It defines " + ticket::joined(slugs(type.values)) + ".";
      return Diagnostic::parse_failed("The type " + support::debug_quoted(v) + " is not defined in this project. " +
                                      defined +
                                      " Define it in Settings under Ticket properties, or in .tarnwick/tarnwick.yaml "
                                      "under properties.type.values.");
    }
  }
  return v;
}

// Absent values are skipped, so an off property does no harm until a ticket carries it. The
// accepted text is discarded: the caller learns only whether the values pass.
Checked<void> PropertiesConfig::accept_new(const ticket::TicketProperties& values) const {
  // The list fixes which refusal wins when several values are bad: type, due, start, estimate.
  // Pointers keep the optionals from being copied.
  for (auto [property, value] :
       {std::pair{Property(Property::kType), &values.type}, std::pair{Property(Property::kDue), &values.due},
        std::pair{Property(Property::kStart), &values.start},
        std::pair{Property(Property::kEstimate), &values.estimate}}) {
    if (!value->has_value()) continue;
    Checked<std::string> accepted = accept(property, **value);
    if (!accepted.ok()) return std::move(accepted).diagnostic();
  }
  return {};
}

// A change that is neither a removal nor a set is passed over, even for an off property.
Checked<void> PropertiesConfig::accept_edit(const ticket::TicketEdit& edit) const {
  for (auto [property, change] :
       {std::pair{Property(Property::kType), &edit.type}, std::pair{Property(Property::kDue), &edit.due},
        std::pair{Property(Property::kStart), &edit.start}, std::pair{Property(Property::kEstimate), &edit.estimate}}) {
    // A removal has no value to judge, so only the switch counts.
    if (change->is_removal()) {
      if (!enabled(property)) return property_disabled(property);
    } else if (change->is_set()) {
      Checked<std::string> accepted = accept(property, change->value());
      if (!accepted.ok()) return std::move(accepted).diagnostic();
    }
  }
  return {};
}

std::string property_rule(Property property, const PropertiesConfig& config) {
  switch (property) {
    case Property::kType:
      if (config.type.values.empty()) return "this project defines no type values yet";
      return "one of " + ticket::joined(slugs(config.type.values));
    case Property::kDue:
    case Property::kStart:
      return "a date, `YYYY-MM-DD`";
    case Property::kEstimate:
      return config.estimate.vocabulary();
  }
  return {};
}

}  // namespace tarnwick::core::project
