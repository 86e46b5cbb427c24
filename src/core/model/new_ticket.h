// NewTicket: the fields of a ticket to create, as the front end's creation
// request and the command line give them. Preparing the ticket from them is
// the store's work (storage::prepare_new_ticket).
#ifndef TARNWICK_CORE_MODEL_NEW_TICKET_H_
#define TARNWICK_CORE_MODEL_NEW_TICKET_H_

#include <optional>
#include <string>
#include <vector>

#include "core/ticket/edit_request.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::model {

struct NewTicket {
  std::string title;
  ticket::TicketProperties properties;
  std::string description;
  std::optional<ticket::Status> status;      // none: todo
  std::optional<ticket::Priority> priority;  // none: none
  std::vector<std::string> labels;
  std::vector<ticket::NewChecklistItem> checklist;

  friend bool operator==(const NewTicket&, const NewTicket&) = default;
};

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_NEW_TICKET_H_
