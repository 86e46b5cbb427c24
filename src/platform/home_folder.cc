/*
 * Takes the home folder from HOME or, failing that, from the passwd entry, and turns either answer
 * into valid UTF-8 before returning it.
 */
#include "platform/home_folder.h"

#include "support/passwd_home.h"
#include "support/utf8.h"

namespace tarnwick::platform {

std::optional<std::string> home_folder(const EnvironmentLookup& lookup, uid_t uid) {
  if (const char* home = lookup("HOME"); home != nullptr && *home != '\0') return support::to_utf8_lossy(home);
  if (std::optional<std::string> home = support::passwd_home(uid)) return support::to_utf8_lossy(*home);
  return std::nullopt;
}

}  // namespace tarnwick::platform
