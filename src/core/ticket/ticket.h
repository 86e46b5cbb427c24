// The ticket model: a Ticket and the records read from its body (checklist
// items, attachments, references, activity events), with their JSON forms.
//
// Everything here is plain data that owns its texts and lists outright:
// copying a Ticket copies every text in it. The Ticket is derived from a
// ticket file and is never used to rebuild that file. JSON is written with
// members in the fixed order of each record; absent optional members are
// left out, never written as null; lists are always written.
#ifndef TARNWICK_CORE_TICKET_TICKET_H_
#define TARNWICK_CORE_TICKET_TICKET_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/ticket/vocabulary.h"
#include "support/json.h"

namespace tarnwick::core::ticket {

// One recorded change of an activity event.
struct FieldChange {
  std::string field;
  std::optional<std::string> from;
  std::optional<std::string> to;

  friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// One checklist line: the id comes from the line's tarnwick:item= marker.
struct ChecklistItem {
  std::optional<std::string> id;
  std::string text;
  bool checked = false;

  friend bool operator==(const ChecklistItem&, const ChecklistItem&) = default;
};

// A file attached to the ticket, read from an attachment record.
struct Attachment {
  std::string id;
  std::string file;  // the stored file's path relative to the ticket's folder
  std::string name;  // the name shown to the user
  std::string media_type;
  uint64_t size = 0;
  std::string added_at;  // UTC RFC 3339
  Actor added_by;

  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// A document the ticket refers to, read from a reference record.
struct Reference {
  std::string id;
  std::string path;  // as stored
  std::string added_at;
  Actor added_by;

  // The last segment of the path, trailing "/" dropped: docs/specs/plan.md
  // gives plan.md, docs/specs/ gives specs.
  std::string_view name() const;

  friend bool operator==(const Reference&, const Reference&) = default;
};

// The kind of an activity event: one of the four the system writes, or any
// other text found in a file (kept unchanged, the empty text included).
class EventKind {
 public:
  enum Value : uint8_t { kCreate, kUpdate, kComment, kExternalChange, kOther };

  EventKind(Value value) : value_(value) {}  // NOLINT
  static EventKind other(std::string text) {
    EventKind kind(kOther);
    kind.other_ = std::move(text);
    return kind;
  }
  // Exact, case-sensitive: "create", "update", "comment", "external_change";
  // any other text is an other kind.
  static EventKind from_text(std::string_view text);

  Value value() const { return value_; }
  // The kind's word, or an other kind's text.
  std::string_view text() const;

  friend bool operator==(const EventKind&, const EventKind&) = default;

 private:
  Value value_;
  std::string other_;  // only for kOther
};

// One activity record.
struct ActivityEvent {
  std::string id;
  EventKind kind = EventKind::kUpdate;
  std::string occurred_at;  // as written
  std::optional<std::string> edited_at;
  Actor actor;
  std::vector<FieldChange> changes;
  std::string body;  // trimmed, with its "### " heading line

  friend bool operator==(const ActivityEvent&, const ActivityEvent&) = default;
};

// The model of one ticket.
struct Ticket {
  std::string id;
  std::string key;
  std::string title;
  Status status = Status::kBacklog;
  Priority priority = Priority::kNone;
  std::optional<std::string> assignee;
  std::vector<std::string> labels;
  std::optional<std::string> rank;
  std::optional<std::string> type;
  std::optional<std::string> due;
  std::optional<std::string> start;
  std::optional<std::string> estimate;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;
  std::string description;
  std::vector<ChecklistItem> checklist;
  std::vector<Attachment> attachments;
  std::vector<Reference> references;
  std::vector<ActivityEvent> activity;  // oldest first
  // The front matter says the ticket changed after its last recorded event.
  bool history_incomplete = false;
  // Front-matter keys this build does not read, in file order.
  std::vector<std::string> unknown_keys;
  // One per body record that does not read.
  std::vector<Diagnostic> record_diagnostics;

  friend bool operator==(const Ticket&, const Ticket&) = default;
};

support::OrderedJson to_json(const FieldChange& change);
support::OrderedJson to_json(const ChecklistItem& item);
support::OrderedJson to_json(const Attachment& attachment);
support::OrderedJson to_json(const Reference& reference);
support::OrderedJson to_json(const ActivityEvent& event);
support::OrderedJson to_json(const Ticket& ticket);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_TICKET_H_
