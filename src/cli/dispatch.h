// From the process arguments to one outcome: a value to print, the usage
// request, or an error. Nothing is printed here.
#ifndef TARNWICK_CLI_DISPATCH_H_
#define TARNWICK_CLI_DISPATCH_H_

#include <span>
#include <string>
#include <variant>

#include "cli/json_output.h"
#include "core/error/error.h"
#include "support/json.h"

namespace tarnwick::cli {

struct UsageRequest {
  friend bool operator==(const UsageRequest&, const UsageRequest&) = default;
};

using Outcome = std::variant<support::Json, PrintedJson, UsageRequest, AppError>;

// The arguments after the program name.
//   - none, an empty first argument, or a first argument of two or more
//     characters beginning with "--": the usage request;
//   - the command words run up to the first such option; "help" first
//     (whatever follows) is the usage request;
//   - the first two words pick the command, whose options are parsed from
//     the arguments after those two words (later words become positionals);
//   - anything else: "Unknown command {words}", the words joined by a space,
//     trimmed and quoted.
Outcome dispatch(std::span<const std::string> args);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_DISPATCH_H_
