// Where both programs keep the project registry and the device preferences.
//
// The desktop application's data folder is named after its bundle
// identifier. On Linux it follows the XDG base directory rule:
// $XDG_DATA_HOME/io.tarnwick.desktop, else
// $HOME/.local/share/io.tarnwick.desktop. Both programs call
// application_data_folder; the command line tool calls it through
// command_line_data_folder, which lets TARNWICK_DATA_DIR name another folder
// first.
//
// Pure functions of the environment they are given; nothing is created here.
#ifndef TARNWICK_PLATFORM_DATA_FOLDER_H_
#define TARNWICK_PLATFORM_DATA_FOLDER_H_

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error/result.h"

namespace tarnwick::platform {

// The folder named after the desktop application's bundle identifier.
inline constexpr std::string_view kDataFolderName = "io.tarnwick.desktop";

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The process environment.
EnvironmentLookup process_environment();

// The application data folder, in this order:
//   1. $XDG_DATA_HOME/io.tarnwick.desktop when XDG_DATA_HOME holds an
//      absolute path (an empty or relative value is ignored, as the XDG rule
//      asks);
//   2. $HOME/.local/share/io.tarnwick.desktop when HOME is set and not empty
//      (an empty HOME would put the registry under whatever folder the
//      program runs in);
//   3. otherwise "HOME is not set, so the project registry cannot be
//      located", code io, not recoverable, no context.
Result<std::filesystem::path> application_data_folder(const EnvironmentLookup& lookup = process_environment());

// The command line tool's data folder: TARNWICK_DATA_DIR when it is set,
// taken as a path as it is (any value), else application_data_folder.
Result<std::filesystem::path> command_line_data_folder(const EnvironmentLookup& lookup = process_environment());

}  // namespace tarnwick::platform

#endif  // TARNWICK_PLATFORM_DATA_FOLDER_H_
