/*
 * Writes an activity summary as JSON in two ways that must agree: to_json builds a value,
 * append_json adds the same members in the same order straight to a string. A member added to one
 * has to be added to the other.
 */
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

void append_json(std::string& out, const ActivitySummary& summary) {
  out += "{\"id\":";
  support::append_json_string(out, summary.id);
  out += ",\"kind\":";
  support::append_json_string(out, summary.kind);
  out += ",\"occurredAt\":";
  support::append_json_string(out, summary.occurred_at);
  // The actor is spelled out by hand, so its members and their order must follow ticket::to_json;
  // an absent id or name leaves no key.
  out += ",\"actor\":{\"type\":";
  support::append_json_string(out, summary.actor.type.word());
  if (summary.actor.id) {
    out += ",\"id\":";
    support::append_json_string(out, *summary.actor.id);
  }
  if (summary.actor.name) {
    out += ",\"name\":";
    support::append_json_string(out, *summary.actor.name);
  }
  out += "}}";
}

}  // namespace tarnwick::core::model
