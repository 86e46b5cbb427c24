// The fixed text the tool prints for `help`, no arguments, or an option where
// a command word should be.
#ifndef TARNWICK_CLI_USAGE_H_
#define TARNWICK_CLI_USAGE_H_

#include <string_view>

namespace tarnwick::cli {

// Ends with one line feed; printed exactly as it is, nothing added.
std::string_view usage_text();

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_USAGE_H_
