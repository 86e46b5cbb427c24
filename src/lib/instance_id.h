// The desktop program's application id on the session bus, one per data
// folder (shell/instance.h): the bundle identifier for the data folder of
// the usual place, a name of its own for any other, whichever variable put
// it there (XDG_DATA_HOME, or a HOME that is not the account's own).
#ifndef TARNWICK_LIB_INSTANCE_ID_H_
#define TARNWICK_LIB_INSTANCE_ID_H_

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/data_folder.h"
#include "support/passwd_home.h"

namespace tarnwick::lib {

// `account_home` is the home the password database gives the user: the
// usual place is the data folder below it, not the one below whatever HOME
// says, so that two starts with different HOMEs are two programs.
std::string desktop_application_id(std::string_view bundle_identifier,
                                   const platform::EnvironmentLookup& environment = platform::process_environment(),
                                   const std::optional<std::string>& account_home = support::passwd_home(getuid()));

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_INSTANCE_ID_H_
