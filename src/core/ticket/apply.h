// Applying an edit to a ticket as an actor: TicketDocument::apply_as and
// the checks its steps share.
//
// apply_as works on a copy of the document: it changes front-matter blocks
// through the Mapping and body sections through the record operations,
// records every field change, appends one activity record for the edit,
// renders the copy and parses the text again. Lookups (items, attachments,
// references, events) use the Ticket as it was before the edit. Every
// refusal is a parse_failed Diagnostic without line; the first one ends the
// call and the document passed in is never changed. Pure: the caller passes
// the time and the actor, and only minted ids draw on random numbers.
#ifndef TARNWICK_CORE_TICKET_APPLY_H_
#define TARNWICK_CORE_TICKET_APPLY_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/ticket/document.h"
#include "core/ticket/edit_request.h"
#include "core/ticket/ticket.h"

namespace tarnwick::core::ticket {

struct AppliedEdit {
  std::string text;                  // the complete new ticket.md
  std::vector<FieldChange> changes;  // field changes, then comment changes
  TicketDocument document;           // parsed from text
};

// The trimmed comment text, or "A comment needs text".
error::Checked<std::string> comment_text(std::string_view text);

// The index of the item with this id, or "Checklist item {id} is not in
// this ticket".
error::Checked<size_t> checklist_position(std::span<const ChecklistItem> checklist, std::string_view item_id);

// The comment event with this id that the actor may change: it must be
// there, be a comment, and be the actor's own (same type and id; the name
// is not compared).
error::Checked<const ActivityEvent*> own_comment(std::span<const ActivityEvent> activity, std::string_view event_id,
                                                 const Actor& actor);

// A comment restored at `now`: its times must be UTC and in order, neither
// in the future.
error::Checked<void> restorable(const CommentRestore& restore, std::string_view now);

// A registration against the ticket's attachments, leaving out the one the
// same edit removes (empty: none).
error::Checked<void> registrable(const AttachmentRegistration& registration, std::span<const Attachment> attachments,
                                 std::string_view removed_id);

// The refusal of a record that could not be placed at its slot; `what` is
// "Attachment" or "Reference".
Diagnostic slot_missing(const RecordSlot& slot, std::string_view what);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_APPLY_H_
