// The JSON form of ActivitySummary, the short form of one activity entry:
// the last activity of a ticket row and the attribution of an outside change.
// The record itself is made where activity is read (core::attribution).
#ifndef TARNWICK_CORE_MODEL_ACTIVITY_SUMMARY_H_
#define TARNWICK_CORE_MODEL_ACTIVITY_SUMMARY_H_

#include <string>

#include "core/attribution/activity_summary.h"
#include "support/json.h"

namespace tarnwick::core::model {

using attribution::ActivitySummary;

// {"id", "kind", "occurredAt", "actor"}, all always written.
support::OrderedJson to_json(const ActivitySummary& summary);
// Appends the compact text of to_json(summary), written straight.
void append_json(std::string& out, const ActivitySummary& summary);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_ACTIVITY_SUMMARY_H_
