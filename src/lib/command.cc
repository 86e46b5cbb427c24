/*
 * Supplies the lookups behind a command call: words for argument kinds and handle bits, a call's
 * arguments by key, and commands by name. Arguments are scanned in the order they were added,
 * while commands are found by binary search over pointers sorted once, when the table is built.
 */
#include "lib/command.h"

#include <algorithm>
#include <utility>

namespace tarnwick::lib {

std::string_view to_string(ArgKind kind) {
  switch (kind) {
    case ArgKind::kText:
      return "text";
    case ArgKind::kOptionalText:
      return "optional text";
    case ArgKind::kBool:
      return "boolean";
    case ArgKind::kU32:
      return "unsigned 32-bit";
    case ArgKind::kU16:
      return "unsigned 16-bit";
    case ArgKind::kNumber:
      return "number";
    case ArgKind::kTextList:
      return "list of text";
    case ArgKind::kRebuildReason:
      return "RebuildReason";
    case ArgKind::kCreateProject:
      return "record CreateProjectRequest";
    case ArgKind::kCreateTicket:
      return "record CreateTicketRequest";
    case ArgKind::kEditTicket:
      return "record EditTicketRequest";
    case ArgKind::kVisibleUiProbe:
      return "record VisibleUiProbe";
    case ArgKind::kDocument:
      return "record (any JSON object)";
    case ArgKind::kChannel:
      return "channel";
    case ArgKind::kZoomIntent:
      return "ZoomIntent";
  }
  return "?";
}

// Names follow the order of kNames, not of the caller's bits: kView | kZoom is 1 | 4 = 5 and gives
// "calling web view", then "Zoom". Zero gives an empty list.
std::vector<std::string_view> handle_names(uint8_t handles) {
  static constexpr std::pair<Handle, std::string_view> kNames[] = {
      {kView, "calling web view"}, {kAppState, "AppState"},   {kZoom, "Zoom"},
      {kUpdatePath, "UpdatePath"}, {kStarCount, "StarCount"},
  };
  std::vector<std::string_view> names;
  for (const auto& [handle, name] : kNames) {
    if ((handles & handle) != 0) names.push_back(name);
  }
  return names;
}

// Only an entry added as std::monostate counts as not given. A key that was never added still
// throws, and an empty string comes back as a value.
std::optional<std::string> Arguments::optional_text(std::string_view key) const {
  const ArgValue& value = find(key);
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  return std::get<std::string>(value);
}

const ArgValue& Arguments::find(std::string_view key) const {
  for (const auto& [name, value] : values_) {
    if (name == key) return value;
  }
  // The same exception std::get throws for a wrong kind, so both mistakes of a body surface alike.
  throw std::bad_variant_access();
}

CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {
  // These pointers refer to elements of commands_, so that vector must not grow or be reordered
  // afterwards.
  for (const Command& command : commands_) by_name_.push_back(&command);
  std::sort(by_name_.begin(), by_name_.end(), [](const Command* a, const Command* b) { return a->name < b->name; });
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                                [](const Command* command, std::string_view wanted) { return command->name < wanted; });
  // lower_bound gives the first name not less than the wanted one, which may be another command:
  // "open" would land on a longer name such as "open_attachment".
  if (found == by_name_.end() || (*found)->name != name) return nullptr;
  return *found;
}

}  // namespace tarnwick::lib
