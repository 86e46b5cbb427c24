/*
 * Turns write answers into JSON; the attached-file form nests the whole write answer under
 * "written", built by the same overload that serves a plain write.
 */
#include "core/model/write_result.h"

namespace tarnwick::core::model {

support::OrderedJson to_json(const WriteResult& result) {
  support::OrderedJson out = support::OrderedJson::object();
  out["ticket"] = to_json(result.ticket);
  out["generation"] = result.generation;
  // Starts as an array, so a write without changes gives [] rather than null.
  support::OrderedJson changes = support::OrderedJson::array();
  for (const ticket::FieldChange& change : result.changes) changes.push_back(ticket::to_json(change));
  out["changes"] = std::move(changes);
  return out;
}

support::OrderedJson to_json(const AttachedFile& attached) {
  support::OrderedJson out = support::OrderedJson::object();
  out["attachment"] = ticket::to_json(attached.attachment);
  out["written"] = to_json(attached.written);
  return out;
}

}  // namespace tarnwick::core::model
