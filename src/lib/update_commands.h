// The update, star-count and command line installer commands.
//
// update_status, command_line_status and install_command_line answer at
// once from memory or local files and run on the main thread. The other
// five may wait on the network or on a person (check_for_update,
// download_update, install_update, star_count,
// install_command_line_as_admin): they run as tasks that hand their work to
// a blocking worker (CommandCall::off_thread), so the main thread stays free.
// All memory between calls lives in the shared UpdatePath and StarCount.
#ifndef TARNWICK_LIB_UPDATE_COMMANDS_H_
#define TARNWICK_LIB_UPDATE_COMMANDS_H_

#include <filesystem>
#include <memory>

#include "lib/command.h"
#include "platform/tool_link.h"
#include "privileged/privileged.h"

namespace tarnwick::lib {

// Where the command line tool is linked and how administrator rights are
// asked for. The desktop registers none and gets the defaults; a test
// registers its own as shared state.
struct CommandLineSettings {
  std::filesystem::path link_path = platform::tool_link::kLinkPath;
  // None: pkexec.
  std::shared_ptr<privileged::Privileged> prompt;
};

namespace update_commands {

CommandResult update_status(const CommandCall& call);
CommandResult check_for_update(const CommandCall& call);
// Frames on `onProgress`: "started" (the pending release's version, or the
// empty text), a "progress" per piece, and "finished" once the download
// answered a status; a failed download sends no "finished". A frame the
// page cannot take is dropped and the download goes on.
CommandResult download_update(const CommandCall& call);
// Null, or why not; on success the application restarts.
CommandResult install_update(const CommandCall& call);
// A whole number, or null when there is no count to give.
CommandResult star_count(const CommandCall& call);
CommandResult command_line_status(const CommandCall& call);
CommandResult install_command_line(const CommandCall& call);
CommandResult install_command_line_as_admin(const CommandCall& call);

}  // namespace update_commands
}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_UPDATE_COMMANDS_H_
