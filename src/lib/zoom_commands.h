// The two zoom commands: one step (zoom_app) and a stored level restored at
// start (restore_zoom), both on the calling web view and the shared Zoom.
//
// Synchronous: they run on the main thread, where the view may be touched.
#ifndef TARNWICK_LIB_ZOOM_COMMANDS_H_
#define TARNWICK_LIB_ZOOM_COMMANDS_H_

#include "lib/command.h"

namespace tarnwick::lib::zoom_commands {

// `intent`: the new level, or "The window could not be zoomed: {}".
CommandResult zoom_app(const CommandCall& call);
// `level`: the level set, null when it is not a rung of the ladder.
CommandResult restore_zoom(const CommandCall& call);

}  // namespace tarnwick::lib::zoom_commands

#endif  // TARNWICK_LIB_ZOOM_COMMANDS_H_
