// Giving a ticket document another key: the one change a renumbering makes
// to a ticket file.
//
// Pure text work on a copy of the document, like apply_as: the caller
// passes the time and the actor, and only the minted event id draws on
// random numbers. The file's folder is renamed by the caller; this only
// writes the new key into the text.
#ifndef TARNWICK_CORE_TICKET_REKEY_H_
#define TARNWICK_CORE_TICKET_REKEY_H_

#include <string_view>

#include "core/error/checked.h"
#include "core/ticket/apply.h"
#include "core/ticket/document.h"
#include "core/ticket/ticket.h"

namespace tarnwick::core::ticket {

// The document with front-matter `key` set to `new_key` and `updated_at` to
// `now` (each line replaced where it stands), and one `update` activity
// event by `actor` whose one change is the key from the old to the new one,
// with the prose "renumbered this ticket from {old key}". The text is parsed
// again with `new_key` as its folder key. Every other byte, the id
// included, stays as it was. Refuses, as a parse_failed Diagnostic without
// line, the key the ticket already carries and a text that does not read
// back.
error::Checked<AppliedEdit> rekey_as(const TicketDocument& document, std::string_view new_key, std::string_view now,
                                     const Actor& actor);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_REKEY_H_
