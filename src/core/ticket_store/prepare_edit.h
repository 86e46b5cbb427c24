// Preparing an edit of an existing ticket as an actor: the ticket is read,
// refused when its content hash is not the one the editor last saw (with a
// conflict that says who changed it) and when it must not be rewritten (a
// folder of another project, a newer format, a file that does not parse),
// the edit's file parts are settled against the ticket's folder, and the
// edit is applied. The answer is the write to commit; nothing here writes.
//
// The ticket is read under the shared lock of its folder (TicketReadLock),
// so it is never a losing writer's bytes of a moment, and once it holds
// still (read_ticket_file_to_build_on), so it is never the part of a save
// in place an editor has written so far. The hash check only
// narrows the race with other writers: the caller commits with
// atomic_replace_with_seams and the write's expected hash, which checks the
// displaced bytes again. No state; any thread.
#ifndef TARNWICK_CORE_TICKET_STORE_PREPARE_EDIT_H_
#define TARNWICK_CORE_TICKET_STORE_PREPARE_EDIT_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error/result.h"
#include "core/model/ticket_write.h"
#include "core/ticket/edit_request.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::ticket_store {

// The write of `edit` applied to ticket `key` of the project at `root` as
// `actor` at `now`, provided the file still has content hash `expected`.
// Every refusal of the ticket itself and of the edit carries context
// ticketKey; the stale hash is the conflict of conflict_error with context
// path. The write holds the requested key, the resolved ticket.md, the new
// text, the field changes and `expected`.
Result<model::TicketWrite> prepare_ticket_edit_as(const std::filesystem::path& root,
                                                  std::optional<std::string_view> project_key, std::string_view key,
                                                  const ticket::TicketEdit& edit, std::string_view expected,
                                                  std::string_view now, const ticket::Actor& actor);

// As the human actor "local" of the desktop application.
Result<model::TicketWrite> prepare_ticket_edit(const std::filesystem::path& root,
                                               std::optional<std::string_view> project_key, std::string_view key,
                                               const ticket::TicketEdit& edit, std::string_view expected,
                                               std::string_view now);

}  // namespace tarnwick::core::ticket_store

#endif  // TARNWICK_CORE_TICKET_STORE_PREPARE_EDIT_H_
