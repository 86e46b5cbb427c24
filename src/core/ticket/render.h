// Writing ticket text: a new ticket with its create event, and the fixed
// example ticket the agent instructions show. (A parsed document writes
// itself back with TicketDocument::render.)
//
// Nothing here validates: the caller checks the values first (title, key,
// properties, reserved headings, one-line checklist texts without the item
// marker: check_new_checklist) and parses the result before writing it.
// Pure functions; only the minted ids draw on random numbers.
#ifndef TARNWICK_CORE_TICKET_RENDER_H_
#define TARNWICK_CORE_TICKET_RENDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/ticket/edit_request.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::ticket {

// The fixed ids of the example ticket.
inline constexpr std::string_view kExampleTicketId = "3f9c1a7d-4e02-4b8c-9a71-5d6e0c2f8b34";
inline constexpr std::string_view kExampleChecklistItemId = "ck_1b8e4f02";

// The whole text of a new ticket: front matter (labels and properties
// trimmed, only when given), the trimmed description when not blank, the
// checklist with fresh item ids when not empty, and the Activity section
// with the create event. Every line ends with a line feed. `example` selects
// the fixed ticket id, first item id and event id.
std::string render_ticket(std::string_view key, std::string_view title, Status status, Priority priority,
                          const std::vector<std::string>& labels, const TicketProperties& properties,
                          std::string_view description, const std::vector<NewChecklistItem>& checklist,
                          std::string_view now, const Actor& actor, bool example);

// The example ticket: unchecked items of the given texts, no labels or
// properties, made by the human actor "local", with the fixed ids.
std::string render_example_ticket(std::string_view key, std::string_view title, Status status, Priority priority,
                                  std::string_view description, const std::vector<std::string>& checklist_texts,
                                  std::string_view now);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_RENDER_H_
