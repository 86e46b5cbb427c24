// The options of the ticket commands turned into the values of the store's
// requests: status and priority words, labels checked against the project,
// property values judged by the project's property settings, the
// description from the command line or a file, and the checklist parts of
// an edit. Every refusal is a recoverable parse_failed error without
// context, except the description file's read error.
#ifndef TARNWICK_CLI_TICKET_OPTIONS_H_
#define TARNWICK_CLI_TICKET_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "core/error/result.h"
#include "core/project/project.h"
#include "core/ticket/edit_request.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::cli {

// --status: absent, or one of the six status words exactly; else "status is
// one of {list}; found {value}" with the value quoted.
Result<std::optional<core::ticket::Status>> status(const Options& options);
// --priority, likewise with the priority words.
Result<std::optional<core::ticket::Priority>> priority(const Options& options);

// Each slug must name a label of the project, exactly; the first that does
// not is refused with the command that would define it.
Status check_labels(const std::vector<std::string>& slugs, const core::project::Project& project);

// The option of a property and its clear flag: "due" and "clear-due".
struct PropertyFlags {
  std::string option;
  std::string clear;
};
PropertyFlags property_flags(core::ticket::Property property);

// A property's value on create: absent, or the value normalised by the
// project's settings (refused for a property the project has off).
Result<std::optional<std::string>> property_value(const Options& options, const core::project::Project& project,
                                                  core::ticket::Property property);

// A property's part of an edit: no change, removal (--clear-{name}) or a
// normalised value. Both given is "--{name} and --{clear} disagree"; either
// one for a property the project has off is refused, clearing included.
Result<core::ticket::ClearableText> property_edit(const Options& options, const core::project::Project& project,
                                                  core::ticket::Property property);

// --description or --description-file (read whole as UTF-8 text, 10 MB at
// most: a file, links followed, or a pipe; a folder, a device or a socket is
// refused as what it is, except that a path naming one of this process's
// descriptors, /dev/stdin, /dev/fd/N or /proc/self/fd/N, reads that
// descriptor whatever it has open, and a closed one is refused as that:
// "Standard input is closed"); both is "--description and
// --description-file disagree". Text that is not UTF-8 is refused with the
// place where it stops being UTF-8. "-" is a file name like any other.
Result<std::optional<std::string>> description(const Options& options);

// Every --check id as checked, then every --uncheck id as unchecked.
std::vector<core::ticket::ChecklistToggle> toggles(const Options& options);

// --move-item [--after]; --after alone is "--after needs --move-item".
Result<std::optional<core::ticket::ChecklistMove>> moved_item(const Options& options);

// --edit-item with --item-text; either alone names the one it needs.
Result<std::optional<core::ticket::ChecklistTextEdit>> edited_item(const Options& options);

// The checklist parts of one edit that undo or void each other on one item:
// --check and --uncheck of it, or --remove-item of it with --check,
// --uncheck, --edit-item or --move-item of it. Such an edit would be
// recorded as changes that cancel out, so it is refused as "--{one} and
// --{other} disagree on {id}" (the id quoted), as --archive with
// --unarchive is.
Status check_checklist_agrees(const core::ticket::TicketEdit& edit);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_TICKET_OPTIONS_H_
