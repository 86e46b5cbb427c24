// The ticket commands: create, edit, list, show, attach, reference and
// renumber. Each checks its own arguments before it opens the project.
#ifndef TARNWICK_CLI_TICKET_COMMANDS_H_
#define TARNWICK_CLI_TICKET_COMMANDS_H_

#include "cli/json_output.h"
#include "cli/options.h"
#include "core/error/result.h"
#include "support/json.h"

namespace tarnwick::cli {

Result<support::Json> ticket_create(const Options& options);
Result<support::Json> ticket_edit(const Options& options);
Result<PrintedJson> ticket_list(const Options& options);
Result<support::Json> ticket_show(const Options& options);
Result<support::Json> ticket_attach(const Options& options);
Result<support::Json> ticket_reference(const Options& options);
Result<support::Json> ticket_renumber(const Options& options);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_TICKET_COMMANDS_H_
