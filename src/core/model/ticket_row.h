// TicketRow: one ticket as a list shows it, in one of two forms. A ticket
// file that parsed is an IndexedRow with the summary fields; one that did not
// (or is of a later format) is a DegradedRow that says why.
//
// Plain values; the index keeps its rows and hands out copies. As JSON a row
// is one flat object tagged by "state" ("indexed" or "degraded"), written
// first; members that may be absent are left out, never written as null.
#ifndef TARNWICK_CORE_MODEL_TICKET_ROW_H_
#define TARNWICK_CORE_MODEL_TICKET_ROW_H_

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error/error.h"
#include "core/model/activity_summary.h"
#include "core/ticket/vocabulary.h"
#include "support/json.h"

namespace tarnwick::core::model {

struct IndexedRow {
  std::string key;
  std::string id;
  std::string title;
  ticket::Status status = ticket::Status::kTodo;
  ticket::Priority priority = ticket::Priority::kNone;
  std::vector<std::string> labels;
  std::optional<std::string> rank;
  std::optional<std::string> type;
  std::optional<std::string> due;
  std::optional<std::string> start;
  std::optional<std::string> estimate;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;
  uint64_t checked_count = 0;
  uint64_t checklist_count = 0;
  uint64_t comment_count = 0;
  uint64_t attachment_count = 0;
  std::optional<ActivitySummary> last_activity;
  std::string content_hash;
  std::string relative_path;
  std::vector<Diagnostic> record_diagnostics;

  friend bool operator==(const IndexedRow&, const IndexedRow&) = default;
};

struct DegradedRow {
  std::string key;
  std::string content_hash;
  std::string relative_path;
  uint64_t byte_length = 0;
  bool read_only = false;
  // The status the ticket had when it last parsed, as the index remembers it.
  std::optional<ticket::Status> last_known_status;
  Diagnostic diagnostic;

  friend bool operator==(const DegradedRow&, const DegradedRow&) = default;
};

using TicketRow = std::variant<IndexedRow, DegradedRow>;

// The ticket key (folder name) of either form.
const std::string& key_of(const TicketRow& row);
// The content hash of the file either form was read from.
const std::string& content_hash_of(const TicketRow& row);

support::OrderedJson to_json(const IndexedRow& row);
support::OrderedJson to_json(const DegradedRow& row);
support::OrderedJson to_json(const TicketRow& row);

// Appends the compact text of to_json(row), written straight: a snapshot
// holds thousands of rows, and building each one's value first costs several
// times more than writing it.
void append_json(std::string& out, const TicketRow& row);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_TICKET_ROW_H_
