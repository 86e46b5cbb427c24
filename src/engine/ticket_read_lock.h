// The engine reads ticket files into its index under the store's read lock
// (core/storage/ticket_read_lock.h); this name keeps its callers as they are.
#ifndef TARNWICK_ENGINE_TICKET_READ_LOCK_H_
#define TARNWICK_ENGINE_TICKET_READ_LOCK_H_

#include "core/storage/ticket_read_lock.h"

namespace tarnwick::engine {

using TicketReadLock = core::storage::TicketReadLock;

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_TICKET_READ_LOCK_H_
