/*
 * Turns parsed JSON into typed records and watches a registry parse for keys written twice. A
 * reader fills a local record through a table of JsonField rows, each tying a key to a member and
 * to the reader of its value; support::read_record walks the table, and finish hands out either
 * the error or the filled record. Registry tables are built by functions, because they serve
 * twice: nested readers fill records through them, and key_names draws from them the names that
 * RepeatedEntryFieldFinder checks. The finder runs earlier, during parsing, and keeps a stack of
 * open containers to know which table applies to a key.
 */
#include "core/model/requests.h"

#include <algorithm>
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

// Takes `value` by reference and not by value, which matters to callers that write
// finish(read_record(..., fields), std::move(record)): std::move there is only a cast, so the
// record is still in place while read_record fills it, whichever argument is evaluated first. It
// is moved from only here, after the read succeeded. Pass an rvalue, since an lvalue would deduce
// T as a reference type.
template <typename T>
JsonRead<T> finish(JsonRead<void> read, T&& value) {
  if (!read.ok()) return std::move(read).error();
  return std::forward<T>(value);
}

// Gives read_sequence the one-argument form that a table row needs for its reader.
JsonRead<std::vector<std::string>> read_strings(const Json& value) {
  return support::read_sequence(value, support::read_string);
}

// Serves both the `labels` of an entry and the `values` of a type config, so their members share
// one set of defaults: {"bug": {"name": "Bug"}} yields a label under "bug" with the color "slate".
JsonRead<project::LabelMap> read_label_map(const Json& value) { return support::read_map(value, read_label); }

JsonRead<project::EstimateSystem> read_estimate_system(const Json& value) {
  // The position of a word here picks the element of EstimateSystem::kAll, so both lists must keep
  // the same order: "fibonacci" is index 1 and gives kAll[1].
  static constexpr std::array<std::string_view, 3> kWords = {"tshirt", "fibonacci", "duration"};
  JsonRead<size_t> index = support::read_word(value, kWords);
  if (!index.ok()) return std::move(index).error();
  return project::EstimateSystem(project::EstimateSystem::kAll[*index]);
}

// Works on its own copy of the row and returns it, so it can wrap a bind_field call inside a
// table. The alias is passed as a view; the tables give string literals, which outlive any row.
JsonField aliased(JsonField field, std::string_view alias) {
  field.aliases.push_back(alias);
  return field;
}

// Declared ahead because properties_config_fields names these readers, while their definitions
// need read_registry_record further down.
JsonRead<project::TypeConfig> read_type_config(const Json& value);
JsonRead<project::DueConfig> read_due_config(const Json& value);
JsonRead<project::StartConfig> read_start_config(const Json& value);
JsonRead<project::EstimateConfig> read_estimate_config(const Json& value);

// The key tables of a registry entry and of the records inside it, each bound
// to a target that holds the record's defaults. The readers below read
// through them, and RepeatedEntryFieldFinder takes its key names from them,
// so a key added here is read and checked for repeats alike.

std::array<JsonField, 2> label_fields(project::Label& label) {
  // Row order carries meaning in the registry tables: a record in array form is matched to the
  // rows by position, so ["Bug", "red"] is name, then color. Moving a row or inserting one before
  // the end changes how such arrays are read.
  return {
      bind_field("name", Presence::kRequired, label.name, support::read_string),
      bind_field("color", Presence::kDefaulted, label.color, support::read_string),
  };
}

std::array<JsonField, 2> type_config_fields(project::TypeConfig& config) {
  return {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
      bind_field("values", Presence::kDefaulted, config.values, read_label_map),
  };
}

std::array<JsonField, 2> due_config_fields(project::DueConfig& config) {
  return {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
      aliased(bind_field("attentionDays", Presence::kDefaulted, config.attention_days, support::read_u32),
              "attention_days"),
  };
}

std::array<JsonField, 1> start_config_fields(project::StartConfig& config) {
  return {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
  };
}

std::array<JsonField, 5> estimate_config_fields(project::EstimateConfig& config) {
  return {
      bind_field("enabled", Presence::kDefaulted, config.enabled, support::read_bool),
      bind_field("system", Presence::kDefaulted, config.system, read_estimate_system),
      bind_field("values", Presence::kDefaulted, config.values, read_strings),
      aliased(bind_field("hoursPerDay", Presence::kDefaulted, config.hours_per_day, support::read_f64),
              "hours_per_day"),
      aliased(bind_field("daysPerWeek", Presence::kDefaulted, config.days_per_week, support::read_f64),
              "days_per_week"),
  };
}

// A part that is present is read by its own reader into a fresh config with that type's defaults,
// so {"due": {"enabled": true}} leaves attention_days at the DueConfig default. An absent part
// keeps what PropertiesConfig itself starts with.
std::array<JsonField, 4> properties_config_fields(project::PropertiesConfig& config) {
  return {
      bind_field("type", Presence::kDefaulted, config.type, read_type_config),
      bind_field("due", Presence::kDefaulted, config.due, read_due_config),
      bind_field("start", Presence::kDefaulted, config.start, read_start_config),
      bind_field("estimate", Presence::kDefaulted, config.estimate, read_estimate_config),
  };
}

// Adding a row also means raising the array size. If the new row holds a nested record,
// RepeatedEntryFieldFinder needs a Shape for it and cases in child_shape and record_keys as well,
// since only the key names are taken from the table.
std::array<JsonField, 10> project_reference_fields(ProjectReference& reference) {
  return {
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
}

// The empty name never stands in for a missing one, because label_fields marks `name` as required;
// only the color acts as a default.
project::Label default_label() { return project::Label{.name = "", .color = std::string(kDefaultLabelColor)}; }

// Sets the scalar defaults explicitly; `labels` and `properties` keep their default-constructed
// state. The remaining members are left alone because their rows are required, so a successful
// read has replaced them.
ProjectReference default_project_reference() {
  ProjectReference reference;
  reference.key.clear();
  reference.starred = false;
  reference.order = 0;
  return reference;
}

// Reads `value` as the record `name` whose defaults `target` holds, through
// the table `fields_of` binds to it. Unknown keys are skipped.
template <typename T, typename FieldsOf>
JsonRead<T> read_registry_record(const Json& value, std::string_view name, T target, FieldsOf fields_of) {
  // The rows refer to this function's own `target`, so it has to stay in place until read_record
  // returns. When the read fails, the partly filled record is dropped with the call and only the
  // error leaves.
  const auto fields = fields_of(target);
  return finish(support::read_record(value, {name, UnknownKeys::kSkip}, fields), std::move(target));
}

JsonRead<project::TypeConfig> read_type_config(const Json& value) {
  return read_registry_record(value, "TypeConfig", project::TypeConfig{}, type_config_fields);
}

JsonRead<project::DueConfig> read_due_config(const Json& value) {
  return read_registry_record(value, "DueConfig", project::DueConfig{}, due_config_fields);
}

JsonRead<project::StartConfig> read_start_config(const Json& value) {
  return read_registry_record(value, "StartConfig", project::StartConfig{}, start_config_fields);
}

JsonRead<project::EstimateConfig> read_estimate_config(const Json& value) {
  return read_registry_record(value, "EstimateConfig", project::EstimateConfig{}, estimate_config_fields);
}

// Every name a table reads a key under, aliases included.
template <typename T, typename FieldsOf>
std::vector<std::string_view> key_names(T target, FieldsOf fields_of) {
  // The target is only something for the table to bind to; its contents are not looked at. For
  // due_config_fields the result is enabled, attentionDays, attention_days. These views outlive
  // the temporary table, as record_keys keeps them in static lists, so names and aliases must have
  // static storage like the literals used above.
  std::vector<std::string_view> names;
  for (const JsonField& field : fields_of(target)) {
    names.push_back(field.name);
    names.insert(names.end(), field.aliases.begin(), field.aliases.end());
  }
  return names;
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
  // The JSON object is flat but the record is nested: through this reference the rows below write
  // straight into request.ticket, while `projectId` goes to the request itself.
  NewTicket& ticket = request.ticket;
  // read_nullable lets an explicit null through for these two keys, where the bare status and
  // priority readers would be handed the null themselves. Leaving the key out is a separate case,
  // covered by Presence::kDefaulted.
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
  // These keys must stay the same as those in read_visible_ui_probe's table, which is kept
  // separately. OrderedJson keeps insertion order, so the order of the assignments is the order of
  // the output.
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
  // The index of the word is cast directly to the enum, so kRebuildReasonWords must list the words
  // in enumerator order, with values counting up from 0: the third word gives index 2 and the
  // enumerator of value 2.
  JsonRead<size_t> index = support::read_word(value, kRebuildReasonWords);
  if (!index.ok()) return std::move(index).error();
  return static_cast<RebuildReason>(*index);
}

JsonRead<ProjectReference> read_project_reference(const Json& value) {
  return read_registry_record(value, "ProjectReference", default_project_reference(), project_reference_fields);
}

JsonRead<project::Label> read_label(const Json& value) {
  return read_registry_record(value, "Label", default_label(), label_fields);
}

JsonRead<project::PropertiesConfig> read_properties_config(const Json& value) {
  return read_registry_record(value, "PropertiesConfig", project::PropertiesConfig{}, properties_config_fields);
}

// Keeps one frame per open object or array, so the top frame is the container that the next key or
// child belongs to. Containers of no interest are pushed too, as kOther; otherwise their end
// events would pop a frame of an outer record. The result is true throughout because false would
// make the parser discard the value.
bool RepeatedEntryFieldFinder::on_event(Json::parse_event_t event, const Json& parsed) {
  using Event = Json::parse_event_t;
  switch (event) {
    case Event::object_start:
      // child_shape runs before the push and so still sees the parent on top of the stack.
      frames_.push_back({.shape = child_shape(/*object=*/true)});
      break;
    case Event::array_start:
      frames_.push_back({.shape = child_shape(/*object=*/false)});
      break;
    case Event::object_end:
    case Event::array_end:
      if (!frames_.empty()) frames_.pop_back();
      break;
    case Event::key:
      if (!frames_.empty() && parsed.is_string()) note_key(frames_.back(), parsed.get_ref<const std::string&>());
      break;
    case Event::value:
      break;
  }
  return true;
}

// Derives the shape from the parent's shape and, inside records, the key just read. For
// [{"properties": {"type": {"values": {"bug": {}}}}}] the stack grows as kEntries, kEntry,
// kProperties, kType, kLabelMap, kLabel. Once a container is kOther, everything below it is kOther
// too.
RepeatedEntryFieldFinder::Shape RepeatedEntryFieldFinder::child_shape(bool object) const {
  // Only a top-level array starts the tracking. With an object at the top, no key in the text is
  // checked.
  if (frames_.empty()) return object ? Shape::kOther : Shape::kEntries;
  // A nested array ends the tracking for its contents, which covers records in array form as well
  // as the string list in an estimate's `values`.
  if (!object) return Shape::kOther;
  const Frame& parent = frames_.back();
  switch (parent.shape) {
    case Shape::kEntries:
      return Shape::kEntry;
    case Shape::kEntry:
      if (parent.last_key == "labels") return Shape::kLabelMap;
      if (parent.last_key == "properties") return Shape::kProperties;
      return Shape::kOther;
    // In a map the key is a slug, so whatever it says, an object under it is a label.
    case Shape::kLabelMap:
      return Shape::kLabel;
    case Shape::kProperties:
      if (parent.last_key == "type") return Shape::kType;
      if (parent.last_key == "due") return Shape::kDue;
      if (parent.last_key == "start") return Shape::kStart;
      if (parent.last_key == "estimate") return Shape::kEstimate;
      return Shape::kOther;
    // Type values have the same layout as `labels` and share its shape. The other property parts
    // hold no nested records and fall to the default.
    case Shape::kType:
      return parent.last_key == "values" ? Shape::kLabelMap : Shape::kOther;
    default:
      return Shape::kOther;
  }
}

// The lists are built from the tables on the first call and live until the program ends, so the
// returned span stays valid. Initialization of function-local statics is thread-safe, so finders
// on several threads can share them.
std::span<const std::string_view> RepeatedEntryFieldFinder::record_keys(Shape shape) {
  static const std::vector<std::string_view> kEntry = key_names(ProjectReference{}, project_reference_fields);
  static const std::vector<std::string_view> kLabel = key_names(project::Label{}, label_fields);
  static const std::vector<std::string_view> kProperties =
      key_names(project::PropertiesConfig{}, properties_config_fields);
  static const std::vector<std::string_view> kType = key_names(project::TypeConfig{}, type_config_fields);
  static const std::vector<std::string_view> kDue = key_names(project::DueConfig{}, due_config_fields);
  static const std::vector<std::string_view> kStart = key_names(project::StartConfig{}, start_config_fields);
  static const std::vector<std::string_view> kEstimate = key_names(project::EstimateConfig{}, estimate_config_fields);
  switch (shape) {
    case Shape::kEntry:
      return kEntry;
    case Shape::kLabel:
      return kLabel;
    case Shape::kProperties:
      return kProperties;
    case Shape::kType:
      return kType;
    case Shape::kDue:
      return kDue;
    case Shape::kStart:
      return kStart;
    case Shape::kEstimate:
      return kEstimate;
    // An empty span tells note_key that no key of this container is checked, which is what lets
    // slugs in a label map repeat.
    default:
      return {};
  }
}

void RepeatedEntryFieldFinder::note_key(Frame& frame, const std::string& key) {
  // Recorded before the early return, so that unknown keys count too. Otherwise, in {"labels": {},
  // "extra": {}}, the key would still be "labels" when the second object opens, and "extra" would
  // be followed as a label map.
  frame.last_key = key;
  const std::span<const std::string_view> keys = record_keys(frame.shape);
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return;
  // `seen` belongs to one frame, so two entries may each have an `id`, while `order` twice in the
  // same entry makes the second insert fail and is noted. The test on repeated_ keeps the first
  // find when later keys repeat as well.
  if (!frame.seen.insert(key).second && !repeated_) repeated_ = key;
}

}  // namespace tarnwick::core::model
