/*
 * Writes a ProjectSnapshot as JSON by two routes that must give the same bytes: to_json builds a
 * value, while both to_json_text functions pass pointers to the rows to snapshot_text, which
 * writes the text itself. A member added, renamed or moved in one route has to change in the other
 * too.
 */
#include "core/model/snapshot.h"

#include <utility>

#include "core/model/milliseconds.h"

namespace tarnwick::core::model {

ProjectSnapshot ProjectSnapshot::of(ProjectReference project, IndexSnapshot index, uint64_t sequence) {
  ProjectSnapshot snapshot;
  snapshot.project = std::move(project);
  // `index` is taken by value, so its rows can be moved out here; the two numbers are unaffected
  // by that.
  snapshot.tickets = std::move(index.rows);
  snapshot.generation = index.generation;
  snapshot.rebuilt_in_ms = index.rebuild_ms;
  snapshot.sequence = sequence;
  return snapshot;
}

support::OrderedJson to_json(const ProjectSnapshot& snapshot) {
  support::OrderedJson out = support::OrderedJson::object();
  out["project"] = to_json(snapshot.project);
  support::OrderedJson tickets = support::OrderedJson::array();
  for (const TicketRow& row : snapshot.tickets) tickets.push_back(to_json(row));
  out["tickets"] = std::move(tickets);
  out["generation"] = snapshot.generation;
  out["rebuiltInMs"] = milliseconds_json(snapshot.rebuilt_in_ms);
  out["sequence"] = snapshot.sequence;
  return out;
}

namespace {

std::string snapshot_text(const ProjectReference& project, std::span<const TicketRow* const> rows, uint64_t generation,
                          double rebuilt_in_ms, uint64_t sequence) {
  // A typical row takes a little over 600 bytes.
  constexpr size_t kRowBytes = 640;
  std::string out;
  // Room for the project and the closing members plus an estimate for the rows: 1000 rows reserve
  // 1024 + 640000 = 641024 bytes. A low estimate costs only a reallocation.
  out.reserve(1024 + rows.size() * kRowBytes);
  out += "{\"project\":";
  support::append_json(out, to_json(project));
  out += ",\"tickets\":[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ',';
    append_json(out, *rows[i]);
  }
  out += "],\"generation\":";
  out += std::to_string(generation);
  out += ",\"rebuiltInMs\":";
  support::append_json(out, milliseconds_json(rebuilt_in_ms));
  out += ",\"sequence\":";
  out += std::to_string(sequence);
  out += '}';
  return out;
}

}  // namespace

std::string to_json_text(const ProjectSnapshot& snapshot) {
  std::vector<const TicketRow*> rows;
  rows.reserve(snapshot.tickets.size());
  // The pointers reach into `snapshot`, which outlives the call below.
  for (const TicketRow& row : snapshot.tickets) rows.push_back(&row);
  return snapshot_text(snapshot.project, rows, snapshot.generation, snapshot.rebuilt_in_ms, snapshot.sequence);
}

std::string to_json_text(const ProjectReference& project, std::span<const TicketRow* const> rows, uint64_t generation,
                         uint64_t sequence) {
  return snapshot_text(project, rows, generation, 0.0, sequence);
}

}  // namespace tarnwick::core::model
