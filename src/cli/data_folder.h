// Where the command line tool finds the project registry and the device
// preferences: the desktop application's data folder unless
// TARNWICK_DATA_DIR names another.
//
// On Linux the desktop application's folder follows the XDG base directory
// rule: $XDG_DATA_HOME/io.tarnwick.desktop, else
// $HOME/.local/share/io.tarnwick.desktop. The rule lives here until the
// registry module owns it for both programs; TARNWICK_DATA_DIR stays a
// command line matter.
#ifndef TARNWICK_CLI_DATA_FOLDER_H_
#define TARNWICK_CLI_DATA_FOLDER_H_

#include <filesystem>
#include <functional>

#include "core/error/result.h"

namespace tarnwick::cli {

// The folder named after the desktop application's bundle identifier.
inline constexpr std::string_view kDataFolderName = "io.tarnwick.desktop";

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// In this order:
//   1. TARNWICK_DATA_DIR when set, taken as a path as it is (any value);
//   2. $XDG_DATA_HOME/io.tarnwick.desktop when XDG_DATA_HOME holds an
//      absolute path (an empty or relative value is ignored, as the XDG rule
//      asks);
//   3. $HOME/.local/share/io.tarnwick.desktop when HOME is set and not
//      empty (an empty HOME would put the registry under whatever folder the
//      tool runs in);
//   4. otherwise "HOME is not set, so the project registry cannot be
//      located", code io, not recoverable, no context.
Result<std::filesystem::path> data_folder(const EnvironmentLookup& lookup);
// The same over the process environment.
Result<std::filesystem::path> data_folder();

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_DATA_FOLDER_H_
