// SearchResult: the answer to a search of one project's tickets.
#ifndef TARNWICK_CORE_MODEL_SEARCH_RESULT_H_
#define TARNWICK_CORE_MODEL_SEARCH_RESULT_H_

#include <vector>

#include "core/model/ticket_row.h"
#include "support/json.h"

namespace tarnwick::core::model {

struct SearchResult {
  std::vector<TicketRow> tickets;  // in ticket-key order
  double elapsed_ms = 0;

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// {"tickets", "elapsedMs"}; elapsedMs always carries a fraction (0.0), and is
// null when not finite.
support::OrderedJson to_json(const SearchResult& result);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_SEARCH_RESULT_H_
