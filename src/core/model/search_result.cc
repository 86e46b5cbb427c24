/*
 * Writes a search answer as JSON by turning each row with its own to_json in the order given,
 * without sorting or dropping any, then adding the elapsed time.
 */
#include "core/model/search_result.h"

#include "core/model/milliseconds.h"

namespace tarnwick::core::model {

support::OrderedJson to_json(const SearchResult& result) {
  support::OrderedJson out = support::OrderedJson::object();
  support::OrderedJson tickets = support::OrderedJson::array();
  for (const TicketRow& row : result.tickets) tickets.push_back(to_json(row));
  out["tickets"] = std::move(tickets);
  out["elapsedMs"] = milliseconds_json(result.elapsed_ms);
  return out;
}

}  // namespace tarnwick::core::model
