/*
 * Picks the data folder by asking a caller-supplied lookup for environment variables. The tool's
 * function checks its own override and otherwise falls through to the shared function, so both
 * programs agree whenever the override is not set.
 */
#include "platform/data_folder.h"

#include <cstdlib>

namespace tarnwick::platform {

EnvironmentLookup process_environment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

Result<std::filesystem::path> application_data_folder(const EnvironmentLookup& lookup) {
  if (const char* xdg = lookup("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    std::filesystem::path base(xdg);
    // A relative value such as "x" falls through to HOME instead of ending in an error.
    if (base.is_absolute()) return base / kDataFolderName;
  }
  if (const char* home = lookup("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / kDataFolderName;
  }
  return AppError(ErrorCode::kIo, "HOME is not set, so the project registry cannot be located",
                  /*recoverable=*/false);
}

Result<std::filesystem::path> command_line_data_folder(const EnvironmentLookup& lookup) {
  if (const char* explicit_dir = lookup("TARNWICK_DATA_DIR")) return std::filesystem::path(explicit_dir);
  return application_data_folder(lookup);
}

}  // namespace tarnwick::platform
