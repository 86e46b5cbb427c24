// The user's home folder, as the page asks for it to shorten paths.
#ifndef TARNWICK_PLATFORM_HOME_FOLDER_H_
#define TARNWICK_PLATFORM_HOME_FOLDER_H_

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/data_folder.h"

namespace tarnwick::platform {

// $HOME when it is set and not empty, else the home folder of the passwd
// entry of `uid` (the real user id), with bytes that are not UTF-8 as
// U+FFFD; nothing when neither names a folder.
std::optional<std::string> home_folder(const EnvironmentLookup& lookup = process_environment(), uid_t uid = getuid());

}  // namespace tarnwick::platform

#endif  // TARNWICK_PLATFORM_HOME_FOLDER_H_
