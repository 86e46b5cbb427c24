// The desktop program's application id on the session bus, one per data
// folder (shell/instance.h): the bundle identifier for the data folder of
// the usual place, a name of its own for one that XDG_DATA_HOME puts
// elsewhere.
#ifndef TARNWICK_LIB_INSTANCE_ID_H_
#define TARNWICK_LIB_INSTANCE_ID_H_

#include <string>
#include <string_view>

#include "platform/data_folder.h"

namespace tarnwick::lib {

std::string desktop_application_id(std::string_view bundle_identifier,
                                   const platform::EnvironmentLookup& environment = platform::process_environment());

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_INSTANCE_ID_H_
