// Preparing a new ticket: its values checked, a fresh key claimed with its
// (still empty) folder, its text rendered and read back. Committing the
// write is the caller's: atomic_write of the text to the write's path, and
// discard_claimed_ticket_directory of the write when that fails.
//
// No lock is taken; exclusive folder creation is the only arbiter between
// writers (see ticket_key.h). Any thread may call these.
#ifndef TARNWICK_CORE_STORAGE_NEW_TICKET_H_
#define TARNWICK_CORE_STORAGE_NEW_TICKET_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "core/model/new_ticket.h"
#include "core/model/ticket_write.h"
#include "core/storage/file_system.h"
#include "core/ticket/edit_request.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::storage {

// The fields of a ticket to create (the record lives in core/model, where
// the creation request that carries it can see it).
using NewTicket = model::NewTicket;

// Checks the title (one line of 1 to 300 characters once trimmed), the
// property values and the checklist texts before anything is created, claims
// the next key of `project_key` under `root`, renders the ticket as `actor`
// at `now` and parses it back. A text that does not read back as written
// (a label with white space, a description holding a section heading)
// leaves no folder behind. The write names the key, the path of ticket.md in
// the new folder, the text, no changes and no expected hash.
Result<model::TicketWrite> prepare_new_ticket_as(const std::filesystem::path& root, std::string_view project_key,
                                                 const NewTicket& new_ticket, std::string_view now,
                                                 const ticket::Actor& actor);
Result<model::TicketWrite> prepare_new_ticket_as(FileSystem& fs, const std::filesystem::path& root,
                                                 std::string_view project_key, const NewTicket& new_ticket,
                                                 std::string_view now, const ticket::Actor& actor);

// As the human actor "local" of the desktop application.
Result<model::TicketWrite> prepare_new_ticket(const std::filesystem::path& root, std::string_view project_key,
                                              const NewTicket& new_ticket, std::string_view now);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_NEW_TICKET_H_
