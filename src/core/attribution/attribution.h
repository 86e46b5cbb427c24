// Attribution of a change to a ticket file that this process did not write
// (an editor, a script, the command line tool): the event behind it is the
// latest one recorded after the last event the caller had seen. Pure; any
// thread may call it.
#ifndef TARNWICK_CORE_ATTRIBUTION_ATTRIBUTION_H_
#define TARNWICK_CORE_ATTRIBUTION_ATTRIBUTION_H_

#include <optional>
#include <string_view>
#include <vector>

#include "core/attribution/activity_summary.h"
#include "core/ticket/ticket.h"

namespace tarnwick::core::attribution {

// `activity` is a ticket's activity list in activity order (oldest first).
// With `since`, the id of the last event the caller had seen: nothing when
// no event has that id or none comes after the first one that has it;
// otherwise the summary of the list's last event, however many events
// follow `since`. Without `since`: the last event, or nothing for an empty
// list.
std::optional<ActivitySummary> attribute_change(std::optional<std::string_view> since,
                                                const std::vector<ticket::ActivityEvent>& activity);

}  // namespace tarnwick::core::attribution

#endif  // TARNWICK_CORE_ATTRIBUTION_ATTRIBUTION_H_
