// The bodies of the application's own commands: the preferences document,
// the two diagnostics (what the page shows, and a fixed stream of frames
// over an IPC channel), the user's home folder, and the browser hand-offs
// to the repository and the download page.
//
// Synchronous commands: they run on the main thread. What they ask of the
// world outside goes through the application's SystemServices.
#ifndef TARNWICK_LIB_APP_COMMANDS_H_
#define TARNWICK_LIB_APP_COMMANDS_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/model/events.h"
#include "lib/command.h"
#include "lib/system_services.h"

namespace tarnwick::lib::app_commands {

// Present in the environment (any value, the empty one too): the first
// report_visible_ui ends the application with status 0.
inline constexpr char kExitAfterFirstProbe[] = "TARNWICK_EXIT_AFTER_FIRST_PROBE";
inline constexpr std::string_view kProbeLinePrefix = "TARNWICK_LOCAL_DIAGNOSTIC visible_ui_probe=";
inline constexpr std::string_view kStartupLinePrefix = "TARNWICK_LOCAL_DIAGNOSTIC startup_to_rendered_ms=";

CommandResult read_preferences(const CommandCall& call);
CommandResult write_preferences(const CommandCall& call);
CommandResult report_visible_ui(const CommandCall& call);
CommandResult stream_probe(const CommandCall& call);
CommandResult open_repository(const CommandCall& call);
CommandResult home_dir(const CommandCall& call);
CommandResult open_download_page(const CommandCall& call);

// The elapsed time in milliseconds, (whole seconds + nanoseconds / 1e9) *
// 1000 in double precision, with exactly two digits after the point
// whatever the locale: "1234.50".
std::string startup_milliseconds(MonotonicInstant::duration elapsed);

// The five frames of the stream probe under `stream_id`.
std::vector<core::model::StreamFrame> probe_frames(const std::string& stream_id);

}  // namespace tarnwick::lib::app_commands

#endif  // TARNWICK_LIB_APP_COMMANDS_H_
