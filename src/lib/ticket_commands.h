// The bodies of the commands that read and write a project's tickets through
// its engine, which they start on first use (the project is read and indexed
// first, on the calling thread). Each holds its reference to the engine only
// while it runs, and lets it go before it hands anything to the system.
//
// Synchronous commands: they run on the main thread. The writes wait there
// for the engine's worker to commit. The bodies add no rule of their own:
// validation, keys, the content-hash check and the write are the engine's.
#ifndef TARNWICK_LIB_TICKET_COMMANDS_H_
#define TARNWICK_LIB_TICKET_COMMANDS_H_

#include <memory>

#include "engine/project_engine.h"
#include "lib/command.h"

namespace tarnwick::lib::ticket_commands {

// The ticket's TicketDetail.
CommandResult read_ticket(const CommandCall& call);
// Queues a background rebuild and answers the current snapshot at once; the
// rebuilt rows follow as an indexRebuilt event.
CommandResult rebuild_index(const CommandCall& call);
// At most 100 rows in key order whose search text holds the query.
CommandResult search_tickets(const CommandCall& call);
CommandResult create_ticket(const CommandCall& call);
CommandResult edit_ticket(const CommandCall& call);
// Hands the ticket's ticket.md to its default application.
CommandResult open_ticket_file(const CommandCall& call);

}  // namespace tarnwick::lib::ticket_commands

#endif  // TARNWICK_LIB_TICKET_COMMANDS_H_
