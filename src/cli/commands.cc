/*
 * Holds a constant table that ties command words to the option names they accept and the function
 * that runs them. A lookup walks the table and hands out a pointer to a row; the caller parses the
 * arguments against that row's two lists, then calls its handler, which wraps either kind of
 * result in an Answer. Rows refer to the name arrays without copying them, so arrays and table are
 * static and a returned pointer stays valid.
 */
#include "cli/commands.h"

#include "cli/project_commands.h"
#include "cli/ticket_commands.h"

namespace tarnwick::cli {

namespace {

using Names = std::string_view;

constexpr Names kPathOnly[] = {"path"};
constexpr Names kProjectInit[] = {"path", "name", "key", "theme"};
constexpr Names kLabelAdd[] = {"path", "slug", "name", "color"};
constexpr Names kTicketCreate[] = {
    "path", "title", "description", "description-file", "status",    "priority", "label",
    "type", "due",   "start",       "estimate",         "checklist", "agent-id", "agent-name",
};
constexpr Names kTicketEdit[] = {
    "path",       "title", "description", "description-file", "status",      "priority", "label",
    "type",       "due",   "start",       "estimate",         "check",       "uncheck",  "add-checklist",
    "move-item",  "after", "edit-item",   "item-text",        "remove-item", "comment",  "agent-id",
    "agent-name",
};
// Kept apart from kTicketEdit because these names stand alone on the command line, while those are
// followed by a value.
constexpr Names kTicketEditFlags[] = {
    "clear-labels", "clear-type", "clear-due", "clear-start", "clear-estimate", "archive", "unarchive",
};
constexpr Names kTicketAttach[] = {"path", "name", "agent-id", "agent-name"};
constexpr Names kTicketReference[] = {"path", "agent-id", "agent-name"};
constexpr Names kTicketRenumber[] = {"path", "id", "agent-id", "agent-name"};

constexpr std::span<const Names> kNoNames;

// The return type of the named function selects the Handler constructor, so a row does not say
// which kind it has.
const Command kCommands[] = {
    {"project", "init", kProjectInit, kNoNames, &project_init},
    {"project", "show", kPathOnly, kNoNames, &project_show},
    {"project", "register", kPathOnly, kNoNames, &project_register},
    {"label", "add", kLabelAdd, kNoNames, &label_add},
    {"ticket", "create", kTicketCreate, kNoNames, &ticket_create},
    {"ticket", "edit", kTicketEdit, kTicketEditFlags, &ticket_edit},
    {"ticket", "list", kPathOnly, kNoNames, &ticket_list},
    {"ticket", "show", kPathOnly, kNoNames, &ticket_show},
    {"ticket", "attach", kTicketAttach, kNoNames, &ticket_attach},
    {"ticket", "reference", kTicketReference, kNoNames, &ticket_reference},
    {"ticket", "renumber", kTicketRenumber, kNoNames, &ticket_renumber},
    {"help", "", kNoNames, kNoNames, nullptr},
};

}  // namespace

// Compare the handler with nullptr before calling: one built from nullptr has both pointers null
// and would end up calling through value_.
Result<Answer> Handler::operator()(const Options& options) const {
  if (printing_ != nullptr) {
    TW_ASSIGN_OR_RETURN(PrintedJson printed, printing_(options));
    return Answer(std::move(printed));
  }
  TW_ASSIGN_OR_RETURN(support::Json value, value_(options));
  return Answer(std::move(value));
}

std::span<const Command> commands() { return kCommands; }

const Command* find_command(std::string_view group, std::string_view verb) {
  for (const Command& command : kCommands) {
    if (command.group == group && command.verb == verb) return &command;
  }
  return nullptr;
}

}  // namespace tarnwick::cli
