// Commands whose store or registry work is not part of this build yet end
// here, after every check they can make without it. This is the one place to
// delete once those modules are linked in: a caller that still uses it is a
// command not yet finished.
#ifndef TARNWICK_CLI_PENDING_H_
#define TARNWICK_CLI_PENDING_H_

#include <string_view>

#include "core/error/error.h"

namespace tarnwick::cli {

// Code internal, not recoverable, message "not built yet", context `step`
// naming what is missing.
AppError not_built_yet(std::string_view step);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_PENDING_H_
