// The settings edits of a ProjectDocument. Each setter checks everything it
// is given before it changes anything, then edits the mapping through the
// YAML layer's path operations (which rewrite only the block of the key they
// touch) and the typed Project beside it.
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "core/project/grammar.h"
#include "core/project/number_text.h"
#include "core/project/project_document.h"
#include "support/debug_quote.h"
#include "support/utf8.h"

// Returns the Diagnostic of a failed Checked<void> from the enclosing check.
#define TW_CHECKED(expr)                                \
  do {                                                  \
    ::tarnwick::core::error::Checked<void> c_ = (expr); \
    if (!c_.ok()) return c_;                            \
  } while (false)

namespace tarnwick::core::project {

using error::Checked;
using ticket::Property;
using yaml::Leaf;
using yaml::Mapping;

namespace {

using Path = std::vector<std::string>;
using Anchors = std::vector<std::string>;

// Where a missing top-level key goes: after the last of these the file has.
const Anchors kLabelsAnchors = {"created_at", "people"};
const Anchors kPropertiesAnchors = {"created_at", "people", "labels"};

struct DefaultType {
  std::string_view slug;
  std::string_view name;
  std::string_view color;
};
constexpr std::array<DefaultType, 5> kDefaultTypes = {{
    {"bug", "Bug", "red"},
    {"feature", "Feature", "cyan"},
    {"chore", "Chore", "gray"},
    {"docs", "Docs", "blue"},
    {"spike", "Spike", "purple"},
}};

const std::vector<std::string>& default_tshirt_scale() {
  static const std::vector<std::string> kScale = {"xs", "s", "m", "l", "xl"};
  return kScale;
}

Leaf scalar_leaf(std::string_view text) { return Leaf::Scalar{std::string(text)}; }
Leaf raw_leaf(std::string_view text) { return Leaf::Raw{std::string(text)}; }

Path label_path(std::string_view slug) { return {"labels", std::string(slug)}; }
Path type_value_path(std::string_view slug) { return {"properties", "type", "values", std::string(slug)}; }
Path with(Path path, std::string_view last) {
  path.emplace_back(last);
  return path;
}

constexpr std::string_view kCannotWrite =
    "This change cannot be written into .tarnwick/tarnwick.yaml as the file stands; edit the file by hand";

Diagnostic refuse(std::string message) { return Diagnostic::parse_failed(std::move(message)); }

// The YAML layer refuses to edit under a value it cannot rewrite safely (a
// flow collection continued over several lines); that reaches the caller as
// the setter's refusal.
Checked<void> applied(Status status) {
  if (status.ok()) return {};
  const AppError& error = status.error();
  return Diagnostic{error.code(), error.message(), std::nullopt};
}

Checked<void> check_color(std::string_view color) {
  if (is_theme_id(color)) return {};
  return refuse("A label color is a preset id without whitespace; found " + support::debug_quoted(color));
}

std::string slug_refusal(std::string_view prefix, std::string_view slug) {
  return std::string(prefix) + std::string(kLabelSlugRule) + "; found " + support::debug_quoted(slug);
}

// A label and a type value differ only in their messages, their key paths,
// their anchors and where the Project keeps them.
struct EntryKind {
  std::string_view noun;         // "label" or "type"
  std::string_view slug_prefix;  // what comes before the slug rule
  Path (*path)(std::string_view slug);
  const Anchors* anchors;
};
const EntryKind kLabelKind{"label", "", &label_path, &kLabelsAnchors};
const EntryKind kTypeKind{"type", "A type slug is a label slug, so ", &type_value_path, &kPropertiesAnchors};

// A slug the project does not define. That includes a hand-written key the
// line editor cannot address (one holding ": " or a quote, say): editing it
// would add a second entry of the same key, and removing it would leave the
// entry in the file while reporting it gone.
Diagnostic undefined(const EntryKind& kind, std::string_view slug) {
  return refuse("This project defines no " + std::string(kind.noun) + " " + std::string(slug));
}

Checked<void> add_entry(Mapping& mapping, LabelMap& entries, const EntryKind& kind, std::string_view slug,
                        std::string_view name, std::string_view color) {
  if (!is_label_slug(slug)) return refuse(slug_refusal(kind.slug_prefix, slug));
  if (entries.contains(std::string(slug))) {
    return refuse("The " + std::string(kind.noun) + " " + std::string(slug) + " is already defined in this project");
  }
  Checked<std::string> trimmed = validated_label_name(name);
  if (!trimmed.ok()) return std::move(trimmed).diagnostic();
  TW_CHECKED(check_color(color));

  Path base = kind.path(slug);
  TW_CHECKED(applied(mapping.set_path(with(base, "name"), *kind.anchors, scalar_leaf(*trimmed))));
  TW_CHECKED(applied(mapping.set_path(with(base, "color"), *kind.anchors, scalar_leaf(color))));
  entries.emplace(std::string(slug), Label{*trimmed, std::string(color)});
  return {};
}

Checked<void> update_entry(Mapping& mapping, LabelMap& entries, const EntryKind& kind, std::string_view slug,
                           std::optional<std::string_view> name, std::optional<std::string_view> color) {
  auto found = entries.find(std::string(slug));
  if (found == entries.end() || !mapping.has_path(kind.path(slug))) return undefined(kind, slug);
  std::optional<std::string> trimmed;
  if (name) {
    Checked<std::string> checked = validated_label_name(*name);
    if (!checked.ok()) return std::move(checked).diagnostic();
    trimmed = std::move(checked).value();
  }
  if (!name && !color) return refuse("A " + std::string(kind.noun) + " edit has to change something");
  if (color) {
    TW_CHECKED(check_color(*color));
  }

  Path base = kind.path(slug);
  if (trimmed) {
    TW_CHECKED(applied(mapping.set_path(with(base, "name"), *kind.anchors, scalar_leaf(*trimmed))));
    found->second.name = *trimmed;
  }
  if (color) {
    TW_CHECKED(applied(mapping.set_path(with(base, "color"), *kind.anchors, scalar_leaf(*color))));
    found->second.color = std::string(*color);
  }
  return {};
}

Checked<void> remove_entry(Mapping& mapping, LabelMap& entries, const EntryKind& kind, std::string_view slug) {
  if (!entries.contains(std::string(slug)) || !mapping.has_path(kind.path(slug))) return undefined(kind, slug);
  entries.erase(std::string(slug));
  // Tickets that carry the slug keep it in their files.
  return applied(mapping.remove_path(kind.path(slug)));
}

// "A working day is more than none of one and no more than 24; found 25".
Checked<void> check_length(double value, std::string_view what, double bound) {
  if (std::isfinite(value) && value > 0 && value <= bound) return {};
  return refuse(std::string(what) + " is more than none of one and no more than " + number_text(bound) + "; found " +
                number_text(value));
}

// The reader also takes camel-case spellings of some keys, and a key given
// under both spellings makes the file unreadable. The system writes the
// snake-case key, so the other spelling goes when the value is set.
Checked<void> drop_alias(Mapping& mapping, const Path& alias) {
  if (!mapping.has_path(alias)) return {};
  return applied(mapping.remove_path(alias));
}

bool& enabled_flag(PropertiesConfig& config, Property property) {
  switch (property) {
    case Property::kType:
      return config.type.enabled;
    case Property::kDue:
      return config.due.enabled;
    case Property::kStart:
      return config.start.enabled;
    case Property::kEstimate:
      break;
  }
  return config.estimate.enabled;
}

}  // namespace

template <typename Change>
Checked<std::string> ProjectDocument::edit(Change&& change) {
  Mapping mapping = mapping_;
  Project project = project_;
  Checked<void> done = change(mapping, project);
  if (!done.ok()) return std::move(done).diagnostic();
  // The line editor works on lines, the reader on YAML; in a hand-written
  // file they can disagree (a key holding a colon, a flow value on its own
  // line). A text that would not read, or would read to other settings than
  // the ones set, is never handed out as a success.
  std::string written = mapping.render();
  Checked<ProjectDocument> reread = parse(written);
  if (!reread.ok() || !(reread->project() == project)) return refuse(std::string(kCannotWrite));
  mapping_ = std::move(mapping);
  project_ = std::move(project);
  return written;
}

// --- name and theme ---------------------------------------------------------

Checked<std::string> ProjectDocument::set_name(std::string_view name) {
  return edit([name](Mapping& mapping, Project& project) -> Checked<void> {
    std::string_view trimmed = support::trim(name);
    size_t count = support::scalar_count(trimmed);
    if (count < 1 || count > 120 || trimmed.find('\n') != std::string_view::npos) {
      return refuse("A project name is a single line of 1 to 120 characters");
    }
    mapping.set_scalar("name", trimmed);
    project.name = std::string(trimmed);
    return {};
  });
}

Checked<std::string> ProjectDocument::set_theme(std::string_view theme) {
  return edit([theme](Mapping& mapping, Project& project) -> Checked<void> {
    if (!is_theme_id(theme)) {
      return refuse("theme is a preset id without whitespace; found " + support::debug_quoted(theme));
    }
    mapping.set_scalar("theme", theme);
    project.theme = std::string(theme);
    return {};
  });
}

// --- labels and type values -------------------------------------------------

Checked<std::string> ProjectDocument::add_label(std::string_view slug, std::string_view name, std::string_view color) {
  return edit([&](Mapping& mapping, Project& project) {
    return add_entry(mapping, project.labels, kLabelKind, slug, name, color);
  });
}

Checked<std::string> ProjectDocument::update_label(std::string_view slug, std::optional<std::string_view> name,
                                                   std::optional<std::string_view> color) {
  return edit([&](Mapping& mapping, Project& project) {
    return update_entry(mapping, project.labels, kLabelKind, slug, name, color);
  });
}

Checked<std::string> ProjectDocument::remove_label(std::string_view slug) {
  return edit(
      [&](Mapping& mapping, Project& project) { return remove_entry(mapping, project.labels, kLabelKind, slug); });
}

Checked<std::string> ProjectDocument::add_type_value(std::string_view slug, std::string_view name,
                                                     std::string_view color) {
  return edit([&](Mapping& mapping, Project& project) {
    return add_entry(mapping, project.properties.type.values, kTypeKind, slug, name, color);
  });
}

Checked<std::string> ProjectDocument::update_type_value(std::string_view slug, std::optional<std::string_view> name,
                                                        std::optional<std::string_view> color) {
  return edit([&](Mapping& mapping, Project& project) {
    return update_entry(mapping, project.properties.type.values, kTypeKind, slug, name, color);
  });
}

Checked<std::string> ProjectDocument::remove_type_value(std::string_view slug) {
  return edit([&](Mapping& mapping, Project& project) {
    return remove_entry(mapping, project.properties.type.values, kTypeKind, slug);
  });
}

// --- property settings ------------------------------------------------------

Checked<std::string> ProjectDocument::set_tshirt_scale(const std::vector<std::string>& values) {
  return edit([&](Mapping& mapping, Project& project) -> Checked<void> {
    std::set<std::string_view> seen;
    for (const std::string& value : values) {
      if (!is_label_slug(value)) return refuse(slug_refusal("An estimate size is a slug, so ", value));
      if (!seen.insert(value).second) return refuse("The size " + value + " is already on this project's scale");
    }
    // The scale is set whichever system is chosen.
    TW_CHECKED(applied(mapping.set_path({"properties", "estimate", "values"}, kPropertiesAnchors, Leaf::List{values})));
    project.properties.estimate.values = values;
    return {};
  });
}

Checked<std::string> ProjectDocument::set_attention_days(uint32_t days) {
  return edit([days](Mapping& mapping, Project& project) -> Checked<void> {
    TW_CHECKED(drop_alias(mapping, {"properties", "due", "attentionDays"}));
    TW_CHECKED(applied(
        mapping.set_path({"properties", "due", "attention_days"}, kPropertiesAnchors, raw_leaf(std::to_string(days)))));
    project.properties.due.attention_days = days;
    return {};
  });
}

Checked<std::string> ProjectDocument::set_estimate_system(EstimateSystem system) {
  return edit([system](Mapping& mapping, Project& project) -> Checked<void> {
    TW_CHECKED(applied(
        mapping.set_path({"properties", "estimate", "system"}, kPropertiesAnchors, scalar_leaf(system.word()))));
    project.properties.estimate.system = system;
    return {};
  });
}

Checked<std::string> ProjectDocument::set_property_enabled(Property property, bool enabled) {
  return edit([property, enabled](Mapping& mapping, Project& project) -> Checked<void> {
    PropertiesConfig& config = project.properties;
    TW_CHECKED(applied(mapping.set_path({"properties", std::string(property.word()), "enabled"}, kPropertiesAnchors,
                                        raw_leaf(enabled ? "true" : "false"))));
    enabled_flag(config, property) = enabled;
    // Switching off changes only the enabled line; settings and ticket values
    // stay. Switching on for the first time seeds what the property needs;
    // an existing values key, even an empty one, is left alone.
    if (!enabled) return {};
    if (property == Property::kType && !mapping.has_path({"properties", "type", "values"})) {
      for (const DefaultType& value : kDefaultTypes) {
        Path base = type_value_path(value.slug);
        TW_CHECKED(applied(mapping.set_path(with(base, "name"), kPropertiesAnchors, scalar_leaf(value.name))));
        TW_CHECKED(applied(mapping.set_path(with(base, "color"), kPropertiesAnchors, scalar_leaf(value.color))));
        config.type.values.emplace(std::string(value.slug), Label{std::string(value.name), std::string(value.color)});
      }
    }
    if (property == Property::kEstimate && !mapping.has_path({"properties", "estimate", "values"})) {
      TW_CHECKED(applied(mapping.set_path({"properties", "estimate", "system"}, kPropertiesAnchors,
                                          scalar_leaf(config.estimate.system.word()))));
      TW_CHECKED(applied(mapping.set_path({"properties", "estimate", "values"}, kPropertiesAnchors,
                                          Leaf::List{default_tshirt_scale()})));
      config.estimate.values = default_tshirt_scale();
    }
    return {};
  });
}

Checked<std::string> ProjectDocument::set_estimate_conversion(double hours_per_day, double days_per_week) {
  return edit([=](Mapping& mapping, Project& project) -> Checked<void> {
    TW_CHECKED(check_length(hours_per_day, "A working day", 24));
    TW_CHECKED(check_length(days_per_week, "A working week", 7));
    TW_CHECKED(drop_alias(mapping, {"properties", "estimate", "hoursPerDay"}));
    TW_CHECKED(drop_alias(mapping, {"properties", "estimate", "daysPerWeek"}));
    TW_CHECKED(applied(
        mapping.set_path_number({"properties", "estimate", "hours_per_day"}, kPropertiesAnchors, hours_per_day)));
    TW_CHECKED(applied(
        mapping.set_path_number({"properties", "estimate", "days_per_week"}, kPropertiesAnchors, days_per_week)));
    project.properties.estimate.hours_per_day = hours_per_day;
    project.properties.estimate.days_per_week = days_per_week;
    return {};
  });
}

}  // namespace tarnwick::core::project
