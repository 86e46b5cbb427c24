// ActivitySummary: one activity event in short. It names the event behind a
// change the system did not make itself, and it is the last activity of a
// ticket row; the record modules write it as JSON with the other records
// for the front end and the command line.
#ifndef TARNWICK_CORE_ATTRIBUTION_ACTIVITY_SUMMARY_H_
#define TARNWICK_CORE_ATTRIBUTION_ACTIVITY_SUMMARY_H_

#include <string>

#include "core/ticket/ticket.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::attribution {

struct ActivitySummary {
  std::string id;
  // The kind's word ("create", "update", "comment", "external_change"), or an
  // other kind's text as the file holds it.
  std::string kind;
  std::string occurred_at;  // as recorded
  ticket::Actor actor;

  // The summary of one event: its id, kind text, occurred_at and a copy of
  // its actor.
  static ActivitySummary of(const ticket::ActivityEvent& event);

  friend bool operator==(const ActivitySummary&, const ActivitySummary&) = default;
};

}  // namespace tarnwick::core::attribution

#endif  // TARNWICK_CORE_ATTRIBUTION_ACTIVITY_SUMMARY_H_
