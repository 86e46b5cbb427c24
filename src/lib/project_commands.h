// The bodies of the project and registry commands: list, check, create,
// register, relocate, remove and open projects; star and reorder them; and
// change each project's settings. Each makes at most one check of its own
// and one call of the registry or the application state, and answers its
// result or its AppError unchanged. A change of what a project's engine was
// started with (its folder, its settings) drops that engine on success.
//
// Synchronous commands: they run on the main thread.
#ifndef TARNWICK_LIB_PROJECT_COMMANDS_H_
#define TARNWICK_LIB_PROJECT_COMMANDS_H_

#include "lib/command.h"

namespace tarnwick::lib::project_commands {

// The colour of a new label or type value given none.
inline constexpr std::string_view kDefaultColor = "slate";

CommandResult list_projects(const CommandCall& call);
CommandResult folder_holds_project(const CommandCall& call);
CommandResult create_project(const CommandCall& call);
CommandResult register_project(const CommandCall& call);
CommandResult relocate_project(const CommandCall& call);
CommandResult remove_project(const CommandCall& call);
CommandResult open_project(const CommandCall& call);
CommandResult set_project_starred(const CommandCall& call);
CommandResult move_project_after(const CommandCall& call);
CommandResult update_project_theme(const CommandCall& call);
CommandResult update_project_name(const CommandCall& call);
CommandResult add_project_label(const CommandCall& call);
CommandResult update_project_label(const CommandCall& call);
CommandResult remove_project_label(const CommandCall& call);
CommandResult set_project_property_enabled(const CommandCall& call);
CommandResult set_project_due_window(const CommandCall& call);
CommandResult set_project_estimate_system(const CommandCall& call);
CommandResult set_project_estimate_conversion(const CommandCall& call);
CommandResult set_project_estimate_scale(const CommandCall& call);
CommandResult add_project_type_value(const CommandCall& call);
CommandResult update_project_type_value(const CommandCall& call);
CommandResult remove_project_type_value(const CommandCall& call);

}  // namespace tarnwick::lib::project_commands

#endif  // TARNWICK_LIB_PROJECT_COMMANDS_H_
