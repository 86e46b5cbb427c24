// The edit request of one ticket (TicketEdit), the records of a new ticket
// (TicketProperties, NewChecklistItem), and their readers from JSON.
//
// A TicketEdit is a plain value that its holder owns: the desktop front end
// sends one as JSON (read here), the command line tool and the store build
// them in code, starting from the empty edit. What each part does to a ticket,
// and when it is refused, is the edit model's; the readers here only take
// values of the right JSON type as they are (no trimming, no length, id or
// time checks), so a request either reads whole or not at all.
//
// Also here: the checks that keep checklist and comment text from carrying
// the markers the ticket file is bounded by. They are applied where the texts
// are written, not when a request is read, because edits built in code never
// pass through the reader.
//
// Pure functions of their input; any thread may call them.
#ifndef TARNWICK_CORE_TICKET_EDIT_REQUEST_H_
#define TARNWICK_CORE_TICKET_EDIT_REQUEST_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/checked.h"
#include "core/error/result.h"
#include "core/ticket/ticket.h"
#include "core/ticket/vocabulary.h"
#include "support/json.h"
#include "support/json_reader.h"

namespace tarnwick::core::ticket {

// Where a new bounded record goes in its section: after the last record,
// before the first record, or directly after the record with a given id.
class RecordSlot {
 public:
  enum class Kind : uint8_t { kEnd, kStart, kAfter };

  static RecordSlot end() { return RecordSlot(Kind::kEnd, {}); }
  static RecordSlot start() { return RecordSlot(Kind::kStart, {}); }
  static RecordSlot after(std::string id) { return RecordSlot(Kind::kAfter, std::move(id)); }

  Kind kind() const { return kind_; }
  // The record to follow; empty unless kind() is kAfter.
  const std::string& id() const { return id_; }

  friend bool operator==(const RecordSlot&, const RecordSlot&) = default;

 private:
  RecordSlot(Kind kind, std::string id) : kind_(kind), id_(std::move(id)) {}

  Kind kind_;
  std::string id_;
};

// An attachment record to register with an edit; only the store fills it in
// (when a file is attached, re-attached, or a restore has been settled).
struct AttachmentRegistration {
  Attachment attachment;
  RecordSlot slot = RecordSlot::end();
  // The file replaces one already registered: recorded as "reattached".
  bool reattachment = false;

  friend bool operator==(const AttachmentRegistration&, const AttachmentRegistration&) = default;
};

// A part that can also ask to remove a value (rank and the optional
// properties): no change, remove, or set to a text.
class ClearableText {
 public:
  ClearableText() = default;  // no change
  static ClearableText removal() { return ClearableText(Kind::kRemove, {}); }
  static ClearableText set(std::string value) { return ClearableText(Kind::kSet, std::move(value)); }

  bool is_change() const { return kind_ != Kind::kNoChange; }
  bool is_removal() const { return kind_ == Kind::kRemove; }
  bool is_set() const { return kind_ == Kind::kSet; }
  // The text to set; empty unless is_set().
  const std::string& value() const { return value_; }

  friend bool operator==(const ClearableText&, const ClearableText&) = default;

 private:
  enum class Kind : uint8_t { kNoChange, kRemove, kSet };
  ClearableText(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}

  Kind kind_ = Kind::kNoChange;
  std::string value_;
};

// The records of the parts; keys in JSON are the camelCase forms of the
// member names, in member order.
struct ChecklistToggle {
  std::string item_id;
  bool checked = false;
  friend bool operator==(const ChecklistToggle&, const ChecklistToggle&) = default;
};

struct ChecklistMove {
  std::string item_id;
  std::optional<std::string> after;  // the item to follow
  friend bool operator==(const ChecklistMove&, const ChecklistMove&) = default;
};

struct ChecklistTextEdit {
  std::string item_id;
  std::string text;
  friend bool operator==(const ChecklistTextEdit&, const ChecklistTextEdit&) = default;
};

struct ChecklistRestore {
  std::string text;
  std::optional<std::string> after;
  bool checked = false;
  friend bool operator==(const ChecklistRestore&, const ChecklistRestore&) = default;
};

struct CommentTextEdit {
  std::string event_id;
  std::string text;
  friend bool operator==(const CommentTextEdit&, const CommentTextEdit&) = default;
};

struct CommentRestore {
  std::string text;
  std::string occurred_at;
  std::optional<std::string> edited_at;
  friend bool operator==(const CommentRestore&, const CommentRestore&) = default;
};

struct ReferenceRestore {
  std::string id;
  std::string path;
  std::string added_at;
  Actor added_by;
  std::optional<std::string> after;
  friend bool operator==(const ReferenceRestore&, const ReferenceRestore&) = default;
};

struct AttachmentRestore {
  std::string id;
  std::string file;
  std::string name;
  std::string added_at;
  Actor added_by;
  std::optional<std::string> after;
  friend bool operator==(const AttachmentRestore&, const AttachmentRestore&) = default;
};

// One request to change one ticket. A default-constructed TicketEdit is the
// empty edit: every part absent, both lists empty, no registration.
struct TicketEdit {
  std::optional<std::string> title;
  std::optional<Status> status;
  std::optional<Priority> priority;
  std::optional<std::vector<std::string>> labels;  // replaces the whole list
  ClearableText rank;
  ClearableText type;
  ClearableText due;
  ClearableText start;
  ClearableText estimate;
  std::optional<bool> archived;
  std::optional<std::string> description;
  std::vector<ChecklistToggle> checklist;
  std::optional<ChecklistMove> move_checklist_item;
  std::optional<ChecklistTextEdit> edit_checklist_item;
  std::optional<std::string> remove_checklist_item;  // an item id
  std::optional<ChecklistRestore> restore_checklist_item;
  std::vector<std::string> add_checklist_items;
  std::optional<std::string> comment;
  std::optional<CommentTextEdit> edit_comment;
  std::optional<std::string> remove_comment;  // a comment's event id
  std::optional<CommentRestore> restore_comment;
  std::optional<std::string> remove_attachment;  // an attachment id
  std::optional<AttachmentRestore> restore_attachment;
  std::optional<std::string> add_reference;     // a path
  std::optional<std::string> remove_reference;  // a reference id
  std::optional<ReferenceRestore> restore_reference;
  // Never read from JSON: only the store sets it.
  std::optional<AttachmentRegistration> attachment_registration;

  // Every part absent, both lists empty and no registration.
  bool asks_nothing() const;

  friend bool operator==(const TicketEdit&, const TicketEdit&) = default;
};

// The optional property values of a new ticket.
struct TicketProperties {
  std::optional<std::string> type;
  std::optional<std::string> due;
  std::optional<std::string> start;
  std::optional<std::string> estimate;
  friend bool operator==(const TicketProperties&, const TicketProperties&) = default;
};

// One checklist item of a new ticket.
struct NewChecklistItem {
  std::string text;
  bool checked = false;
  friend bool operator==(const NewChecklistItem&, const NewChecklistItem&) = default;
};

// ---- Reading from JSON ------------------------------------------------------
//
// Each record reads from an object, or from an array of its values in key
// order. Object keys are taken in ascending byte order, and the first fault
// met ends the reading: an unknown key ("unknown field `{}`, expected one of
// ..."), a value of the wrong type ("invalid type: {found}, expected
// {wanted}"), an unknown status or priority word ("unknown variant ..."),
// then a required key that is missing ("missing field `{}`"). An array that
// ends before a value without a default, or holds too many, is refused with
// "invalid length {}, expected ...".
//
// The read_* forms give the reader's refusal and compose with other records
// (a request that carries an edit reads it with read_ticket_edit); the
// *_from_json forms give it as a recoverable parse_failed AppError whose
// message is the refusal text.

support::JsonRead<TicketEdit> read_ticket_edit(const support::Json& value);
support::JsonRead<TicketProperties> read_ticket_properties(const support::Json& value);
support::JsonRead<NewChecklistItem> read_new_checklist_item(const support::Json& value);

Result<TicketEdit> ticket_edit_from_json(const support::Json& value);
Result<TicketProperties> ticket_properties_from_json(const support::Json& value);
Result<NewChecklistItem> new_checklist_item_from_json(const support::Json& value);

// ---- Texts that would break the file ----------------------------------------
//
// Checklist and comment texts are written into the file as they are. A
// checklist text holding the item-id marker would lose its id or take
// another item's; a comment line that reads as a record marker would end its
// record early and let the rest of the comment pass for sections or records
// of its own. These refuse such texts (parse_failed, no line; recoverable as
// an AppError). Callers: the edit model for every description, checklist and
// comment text of an edit (check_edit_texts does them all), and the
// preparation of a new ticket for its description (check_description_text)
// and checklist (check_new_checklist).
//
// A description or a comment with CRLF line endings would make a file that
// does not parse: it is refused as "The description has CRLF line endings;
// ..." (or "The comment ..."), naming the text given, not the file.
// (A checklist item is a single line: its line feed is refused as such.)

// CRLF line endings.
error::Checked<void> check_description_text(std::string_view text);
// The item-id marker text anywhere in the text.
error::Checked<void> check_checklist_text(std::string_view text);
// A line (split at line feeds) whose trimmed text opens or closes an event,
// reference or attachment record; else CRLF line endings.
error::Checked<void> check_comment_text(std::string_view text);
// The description, the checklist texts (editChecklistItem,
// restoreChecklistItem, addChecklistItems) and comment texts (comment,
// editComment, restoreComment) of an edit; the first refusal in that order.
error::Checked<void> check_edit_texts(const TicketEdit& edit);
error::Checked<void> check_new_checklist(std::span<const NewChecklistItem> items);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_EDIT_REQUEST_H_
