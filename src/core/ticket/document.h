// TicketDocument: one parsed ticket.md, kept as stored.
//
// A document holds the file split into its opening delimiter, its front
// matter as an order- and line-preserving Mapping, its closing delimiter
// line exactly as written, and its body sections; writing those parts out in
// order gives back the file byte for byte. The Ticket beside them is derived
// from them and is never used to rebuild the file: every edit works on the
// document. Parsing is a pure function of the text and the folder name.
#ifndef TARNWICK_CORE_TICKET_DOCUMENT_H_
#define TARNWICK_CORE_TICKET_DOCUMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/ticket/body.h"
#include "core/ticket/ticket.h"
#include "core/yaml/mapping.h"

namespace tarnwick::core::ticket {

struct AppliedEdit;  // apply.h
struct TicketEdit;   // edit_request.h
class RecordSlot;    // edit_request.h

inline constexpr std::string_view kOpeningDelimiter = "---\n";

struct TicketDocument {
  yaml::Mapping front_matter;
  std::string opening_delimiter = std::string(kOpeningDelimiter);
  // The closing line as in the file: surrounding white space and its line
  // feed included, or without a line feed when it is the file's last line.
  std::string closing_delimiter;
  std::vector<Chunk> chunks;
  // A record still open at the end of the body (it swallows every section
  // after it). Edits must not add a section heading the file already has
  // inside such a record, or each edit would grow the file unseen.
  std::optional<UnclosedRecord> unclosed_record;
  // A code fence still open at the end of the body: whatever an edit adds
  // after it is text inside the fence, not a section or a record.
  std::optional<UnclosedFence> unclosed_fence;
  Ticket ticket;

  // Reads a ticket.md. `directory_key` is the name of the folder it was read
  // from, which the front matter's key must equal. Fails with exactly one
  // Diagnostic; a fault inside a body record never fails the parse but
  // becomes one of the ticket's record diagnostics.
  static error::Checked<TicketDocument> parse(std::string_view text, std::string_view directory_key);
  // The ticket alone, for a reader of its row: the same refusals as parse,
  // with the same Diagnostic, and the same ticket but for what only the
  // document's editors read (history_incomplete stays false, unknown_keys
  // empty). Nothing of the text is kept.
  static error::Checked<Ticket> parse_ticket(std::string_view text, std::string_view directory_key);

  // The file text: the stored parts in order, nothing normalised (render.cc).
  std::string render() const;

  // Record operations on the body (record_ops.h, record_ops.cc). Each works
  // on the lines of the sections it names and keeps every other byte; one
  // that cannot be carried out answers false and changes nothing.
  bool insert_record(const RecordMarkers& markers, const RecordSlot& slot, std::string_view record);
  bool remove_record(const RecordMarkers& markers, std::string_view id);
  void append_activity(std::string_view record);
  bool remove_activity_record(std::string_view event_id);
  bool set_comment_body(std::string_view event_id, std::string_view text, std::string_view now);
  void append_checklist_item(std::string_view item_id, std::string_view text);
  bool move_checklist_item(std::string_view item_id, std::optional<std::string_view> after);
  void set_checklist_checked(std::string_view item_id, bool checked);

  // Applies an edit as the actor at the time `now` (apply.h, apply.cc).
  error::Checked<AppliedEdit> apply_as(const TicketEdit& edit, std::string_view now, const Actor& actor) const;
};

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_DOCUMENT_H_
