/*
 * Turns a command's named arguments into a call of the registry or the application state, and the
 * result into the command's answer. Nothing is kept here between calls: the data lives behind the
 * state that the call carries. Starring, ordering, creating and registering go straight to the
 * registry, so a running engine stays as it is. Settings changes go through the state, either by a
 * method of its own or by handing a registry edit's result to `reopened`, because the engine must
 * be dropped once the edit has succeeded.
 */
#include "lib/project_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/model/project_reference.h"
#include "core/model/snapshot.h"
#include "core/project/project.h"
#include "core/storage/project_store.h"
#include "core/ticket/vocabulary.h"
#include "lib/answers.h"
#include "support/debug_quote.h"

namespace tarnwick::lib::project_commands {
namespace {

using core::model::to_json;

// The state pointer is dereferenced unchecked, so a call must carry its state before a command
// body runs.
app_state::AppState& state_of(const CommandCall& call) { return *call.state; }
registry::RegistryStore& registry_of(const CommandCall& call) { return call.state->registry(); }

// A reference into the call's arguments, not a copy: it must not outlive the call.
const std::string& project_id(const CommandCall& call) { return call.args.text("projectId"); }

// "{what} is one of {words}; found {value}", the vocabulary's words in
// order joined by ", " and the value debug-quoted.
template <typename Vocabulary>
AppError not_one_of(std::string_view what, std::string_view value) {
  std::string message(what);
  message.append(" is one of ");
  // The separator goes before each word but the first, so the list has no trailing comma: "type,
  // due, start, estimate".
  for (size_t i = 0; i < Vocabulary::kAll.size(); ++i) {
    if (i > 0) message.append(", ");
    message.append(Vocabulary(Vocabulary::kAll[i]).word());
  }
  message.append("; found ").append(support::debug_quoted(value));
  return AppError::parse_failed(std::move(message));
}

// The view borrows the string inside the optional, so callers keep that optional in a named local
// until their call returns; a temporary would leave the view dangling. An absent text stays absent
// rather than becoming empty, which lets an edit tell "not given" from "given as empty".
std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
  if (!text.has_value()) return std::nullopt;
  return std::string_view(*text);
}

// The default stands in for an absent colour; one that is given is passed on without a check here.
std::string color_or_default(const CommandCall& call) {
  return call.args.optional_text("color").value_or(std::string(kDefaultColor));
}

}  // namespace

CommandResult list_projects(const CommandCall& call) { return list_json(registry_of(call).list()); }

CommandResult folder_holds_project(const CommandCall& call) {
  return support::OrderedJson(core::storage::holds_project(call.args.text("rootPath")));
}

CommandResult create_project(const CommandCall& call) {
  const auto& request = call.args.record<CreateProjectRequest>("request");
  return record_answer(registry_of(call).create(request.root_path, request.name, request.key, request.theme));
}

CommandResult register_project(const CommandCall& call) {
  return record_answer(registry_of(call).register_project(call.args.text("rootPath")));
}

CommandResult relocate_project(const CommandCall& call) {
  return record_answer(state_of(call).relocate_project(project_id(call), call.args.text("rootPath")));
}

CommandResult remove_project(const CommandCall& call) {
  return null_answer(state_of(call).remove_project(project_id(call)));
}

// The snapshot arrives as finished JSON text, so it is moved into the answer as it is instead of
// being parsed and written again.
CommandResult open_project(const CommandCall& call) {
  Result<std::string> text = state_of(call).open_snapshot_text(project_id(call));
  if (!text.ok()) return std::move(text).error();
  return JsonText{std::move(*text)};
}

CommandResult set_project_starred(const CommandCall& call) {
  return record_answer(registry_of(call).set_starred(project_id(call), call.args.boolean("starred")));
}

CommandResult move_project_after(const CommandCall& call) {
  // Leaving out afterProjectId is a valid request and reaches the registry as nullopt. The local
  // must stay alive through move_after, which gets a view into it.
  const std::optional<std::string> after = call.args.optional_text("afterProjectId");
  auto moved = registry_of(call).move_after(project_id(call), optional_view(after));
  if (!moved.ok()) return std::move(moved).error();
  // Answers the whole list in its new order, not just the moved entry.
  return list_json(*moved);
}

CommandResult update_project_theme(const CommandCall& call) {
  return record_answer(state_of(call).update_project_theme(project_id(call), call.args.text("theme")));
}

CommandResult update_project_name(const CommandCall& call) {
  return record_answer(state_of(call).update_project_name(project_id(call), call.args.text("name")));
}

CommandResult add_project_label(const CommandCall& call) {
  return record_answer(state_of(call).add_project_label(project_id(call), call.args.text("slug"),
                                                        call.args.text("name"), color_or_default(call)));
}

CommandResult update_project_label(const CommandCall& call) {
  const std::string& id = project_id(call);
  const std::optional<std::string> name = call.args.optional_text("name");
  const std::optional<std::string> color = call.args.optional_text("color");
  // The registry edit is an argument, so it has finished before `reopened` begins; `reopened` gets
  // the outcome and drops the engine if the edit succeeded. A refused edit leaves the engine
  // running.
  return record_answer(state_of(call).reopened(
      id, registry_of(call).update_label(id, call.args.text("slug"), optional_view(name), optional_view(color))));
}

CommandResult remove_project_label(const CommandCall& call) {
  const std::string& id = project_id(call);
  return record_answer(state_of(call).reopened(id, registry_of(call).remove_label(id, call.args.text("slug"))));
}

CommandResult set_project_property_enabled(const CommandCall& call) {
  const std::string& word = call.args.text("property");
  // The word is parsed before the state is reached, so a bad word is reported even when the
  // project id is unknown too. Matching is exact: "Due" is refused where "due" is accepted.
  const std::optional<core::ticket::Property> property = core::ticket::Property::parse(word);
  if (!property.has_value()) return not_one_of<core::ticket::Property>("A property", word);
  return record_answer(state_of(call).set_property_enabled(project_id(call), *property, call.args.boolean("enabled")));
}

CommandResult set_project_due_window(const CommandCall& call) {
  return record_answer(state_of(call).set_attention_days(project_id(call), call.args.u32("attentionDays")));
}

CommandResult set_project_estimate_system(const CommandCall& call) {
  const std::string& word = call.args.text("system");
  const std::optional<core::project::EstimateSystem> system = core::project::EstimateSystem::parse(word);
  // As with properties, a word outside the vocabulary ends the command before the project is
  // looked up.
  if (!system.has_value()) return not_one_of<core::project::EstimateSystem>("An estimate system", word);
  return record_answer(state_of(call).set_estimate_system(project_id(call), *system));
}

CommandResult set_project_estimate_conversion(const CommandCall& call) {
  // Both values are read as numbers that may have a fraction, such as 4.5 days per week.
  return record_answer(state_of(call).set_estimate_conversion(project_id(call), call.args.number("hoursPerDay"),
                                                              call.args.number("daysPerWeek")));
}

CommandResult set_project_estimate_scale(const CommandCall& call) {
  return record_answer(state_of(call).set_tshirt_scale(project_id(call), call.args.texts("values")));
}

CommandResult add_project_type_value(const CommandCall& call) {
  const std::string& id = project_id(call);
  return record_answer(state_of(call).reopened(
      id,
      registry_of(call).add_type_value(id, call.args.text("slug"), call.args.text("name"), color_or_default(call))));
}

CommandResult update_project_type_value(const CommandCall& call) {
  const std::optional<std::string> name = call.args.optional_text("name");
  const std::optional<std::string> color = call.args.optional_text("color");
  // Both locals outlive this call, as the views passed to it point into them.
  return record_answer(state_of(call).update_type_value(project_id(call), call.args.text("slug"), optional_view(name),
                                                        optional_view(color)));
}

CommandResult remove_project_type_value(const CommandCall& call) {
  const std::string& id = project_id(call);
  return record_answer(state_of(call).reopened(id, registry_of(call).remove_type_value(id, call.args.text("slug"))));
}

}  // namespace tarnwick::lib::project_commands
