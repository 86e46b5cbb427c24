#include "core/model/activity_summary.h"

namespace tarnwick::core::model {

support::OrderedJson to_json(const ActivitySummary& summary) {
  support::OrderedJson out = support::OrderedJson::object();
  out["id"] = summary.id;
  out["kind"] = summary.kind;
  out["occurredAt"] = summary.occurred_at;
  out["actor"] = ticket::to_json(summary.actor);
  return out;
}

}  // namespace tarnwick::core::model
