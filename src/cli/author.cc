/*
 * Turns the agent options into the actor a write is recorded as, checking the texts before an
 * agent is built from them.
 */
#include "cli/author.h"

#include "support/utf8.h"

namespace tarnwick::cli {

using core::ticket::Actor;

bool is_single_line(std::string_view text) {
  return !support::trim(text).empty() && text.find('\n') == std::string_view::npos;
}

Result<Actor> author(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> id, options.one("agent-id"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> name, options.one("agent-name"));
  // Settled before the texts are checked, so a blank name without an id is reported as needing
  // --agent-id, not as blank.
  if (!id) {
    if (name) return AppError::parse_failed("--agent-name needs --agent-id");
    return Actor::local();
  }
  if (!is_single_line(*id)) return AppError::parse_failed("--agent-id is a single non-empty line");
  if (name && !is_single_line(*name)) return AppError::parse_failed("--agent-name is a single non-empty line");
  return Actor::agent(std::move(id), std::move(name));
}

}  // namespace tarnwick::cli
