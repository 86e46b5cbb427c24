// Record operations on a ticket body: the TicketDocument members that add
// and remove bounded records, append activity records, rewrite a comment's
// body and add, move and check checklist lines (declared on TicketDocument,
// defined in record_ops.cc), and the checklist line maps they share.
//
// Each operation changes the lines of one kind of section and leaves every
// other line and section byte for byte; none touches the front matter or
// the Ticket, which catch up when the rendered text is parsed again. An
// operation that cannot be carried out answers false and changes nothing.
//
// Section text conventions: lines keep their line feeds and are joined back
// without separators. A section whose text did not end with a line feed
// still does not after a removal or a move ("final line feed rule").
#ifndef TARNWICK_CORE_TICKET_RECORD_OPS_H_
#define TARNWICK_CORE_TICKET_RECORD_OPS_H_

#include <string>
#include <string_view>
#include <variant>

#include "core/ticket/document.h"
#include "core/ticket/edit_request.h"

namespace tarnwick::core::ticket {

// The checklist line maps. Each changes only checklist lines
// (parse_checklist_line) it matches; any other line is copied unchanged.
struct BoxMap {
  std::string item_id;
  bool checked = false;  // writes "- [x] " when true, else "- [ ] "
};
struct TextMap {
  std::string item_id;
  std::string text;
  bool checked = false;  // the item's state: the box written in front of the new text
};
// Gives every checklist line that has no item id a fresh one. A line that
// carries the marker text without a readable id is left alone: another
// marker on it would not make it read, and it would grow on every edit.
struct MissingIdsMap {};
using LineMap = std::variant<BoxMap, TextMap, MissingIdsMap>;

// The section text with every line passed through the map.
std::string rewrite_lines(std::string_view section, const LineMap& map);

// The line of a new, unchecked checklist item, ending in a line feed.
std::string checklist_line(std::string_view item_id, std::string_view text);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_RECORD_OPS_H_
