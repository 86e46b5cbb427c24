// The bodies of the commands that read a project's tickets through its
// engine, which they start on first use (the project is read and indexed
// first, on the calling thread). Each holds its reference to the engine only
// while it runs.
#ifndef TARNWICK_LIB_TICKET_COMMANDS_H_
#define TARNWICK_LIB_TICKET_COMMANDS_H_

#include "lib/command.h"

namespace tarnwick::lib::ticket_commands {

// The ticket's TicketDetail.
Answer read_ticket(const CommandCall& call);
// Queues a background rebuild and answers the current snapshot at once; the
// rebuilt rows follow as an indexRebuilt event.
Answer rebuild_index(const CommandCall& call);

}  // namespace tarnwick::lib::ticket_commands

#endif  // TARNWICK_LIB_TICKET_COMMANDS_H_
