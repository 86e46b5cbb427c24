// The whole state of one project's ticket index at one moment: IndexSnapshot
// as the index hands it out, and ProjectSnapshot, the record in which the
// engine sends it to the front end (when a project is opened, when a rebuild
// is asked for, and inside the indexRebuilt event).
//
// Plain values owned by whoever holds them.
#ifndef TARNWICK_CORE_MODEL_SNAPSHOT_H_
#define TARNWICK_CORE_MODEL_SNAPSHOT_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/project_reference.h"
#include "core/model/ticket_row.h"
#include "support/json.h"

namespace tarnwick::core::model {

// In memory only; the engine copies it into a ProjectSnapshot.
struct IndexSnapshot {
  std::vector<TicketRow> rows;  // in ticket-key order
  uint64_t generation = 0;      // of the index when the rows were taken
  // How long the rebuild that produced the rows took; 0.0 when the rows were
  // taken without a rebuild.
  double rebuild_ms = 0;

  friend bool operator==(const IndexSnapshot&, const IndexSnapshot&) = default;
};

struct ProjectSnapshot {
  ProjectReference project;
  std::vector<TicketRow> tickets;  // in ticket-key order
  uint64_t generation = 0;
  double rebuilt_in_ms = 0;
  // The sequence of the last event the engine had emitted before it took the
  // rows; 0 before the first.
  uint64_t sequence = 0;

  // The snapshot of `project` holding the rows, generation and rebuild time
  // of `index`.
  static ProjectSnapshot of(ProjectReference project, IndexSnapshot index, uint64_t sequence);

  friend bool operator==(const ProjectSnapshot&, const ProjectSnapshot&) = default;
};

// {"project", "tickets", "generation", "rebuiltInMs", "sequence"};
// rebuiltInMs always shows a fraction (0.0), and is null when not finite.
support::OrderedJson to_json(const ProjectSnapshot& snapshot);
// The compact text of to_json(snapshot), byte for byte, written straight
// from the record: the answer of a project's opening, which for a large
// project is megabytes whose value would take far longer to build and dump.
std::string to_json_text(const ProjectSnapshot& snapshot);
// The same text for the snapshot of `project` holding `rows` (in key order),
// with no rebuild time: for rows read where they are kept, without copying
// them into a ProjectSnapshot first.
std::string to_json_text(const ProjectReference& project, std::span<const TicketRow* const> rows, uint64_t generation,
                         uint64_t sequence);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_SNAPSHOT_H_
