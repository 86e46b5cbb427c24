// Who a write of the tool is recorded as: the human at the keyboard unless
// --agent-id names an agent. The file format never infers an actor, so an
// agent has to say who it is.
#ifndef TARNWICK_CLI_AUTHOR_H_
#define TARNWICK_CLI_AUTHOR_H_

#include <string_view>

#include "cli/options.h"
#include "core/error/result.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::cli {

// Not empty once Unicode white space is trimmed from both ends, and holding
// no line feed. Callers keep the text itself untrimmed.
bool is_single_line(std::string_view text);

// --agent-id [--agent-name]: the agent with both texts exactly as typed;
// neither: the human actor "local". Refusals: "--{name} was given more than
// once", "--agent-id is a single non-empty line" (likewise --agent-name),
// "--agent-name needs --agent-id".
Result<core::ticket::Actor> author(const Options& options);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_AUTHOR_H_
