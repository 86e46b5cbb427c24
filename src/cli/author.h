// Who a write of the tool is recorded as: the human at the keyboard unless
// --agent-id names an agent. The file format never infers an actor, so an
// agent has to say who it is.
#ifndef TARNWICK_CLI_AUTHOR_H_
#define TARNWICK_CLI_AUTHOR_H_

#include <string_view>

namespace tarnwick::cli {

// Not empty once Unicode white space is trimmed from both ends, and holding
// no line feed. The text itself is kept untrimmed by callers.
bool is_single_line(std::string_view text);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_AUTHOR_H_
