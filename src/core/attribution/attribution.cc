/*
 * Finds the last seen event by id and, when something follows it, summarizes the end of the list.
 */
#include "core/attribution/attribution.h"

#include <algorithm>
#include <string>

namespace tarnwick::core::attribution {

ActivitySummary ActivitySummary::of(const ticket::ActivityEvent& event) {
  return {event.id, std::string(event.kind.text()), event.occurred_at, event.actor};
}

std::optional<ActivitySummary> attribute_change(std::optional<std::string_view> since,
                                                const std::vector<ticket::ActivityEvent>& activity) {
  if (activity.empty()) return std::nullopt;
  if (since) {
    const auto seen = std::find_if(activity.begin(), activity.end(),
                                   [since](const ticket::ActivityEvent& event) { return event.id == *since; });
    // The order of the tests matters: seen + 1 is formed only for a found event, because stepping
    // past end() is undefined.
    if (seen == activity.end() || seen + 1 == activity.end()) return std::nullopt;
  }
  return ActivitySummary::of(activity.back());
}

}  // namespace tarnwick::core::attribution
