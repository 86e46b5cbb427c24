/*
 * Turns JSON into edit requests and new-ticket records, and refuses texts that would damage a
 * ticket file. Each record reader binds JSON keys to the members of a local value, and read_as
 * runs the shared record reader over that table and moves the filled value out. The public
 * *_from_json functions wrap those readers and turn a refusal into an AppError. The text checks
 * are separate from reading: a request can read without fault and still be refused by
 * check_edit_texts, which callers must run themselves.
 */
#include "core/ticket/edit_request.h"

#include <array>

#include "core/ticket/body.h"
#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {
namespace {

using support::bind_field;
using support::Json;
using support::JsonField;
using support::JsonRead;
using support::JsonReadError;
using support::Presence;
using support::read_bool;
using support::read_nullable;
using support::read_record;
using support::read_sequence;
using support::read_string;

// The item-id marker of a checklist line.

// A reader that takes null as absent.
template <typename Reader>
auto nullable(Reader reader) {
  // The reader is captured by value, so the returned function can outlive this call and can be
  // wrapped again, as in nullable(sequence_of(read_string)).
  return [reader](const Json& value) { return read_nullable(value, reader); };
}

// Makes a reader for a list out of a reader for one element, in a form bind_field can take.
template <typename Reader>
auto sequence_of(Reader reader) {
  return [reader](const Json& value) { return read_sequence(value, reader); };
}

// Rank and the optional properties: null asks to remove the value.
JsonRead<ClearableText> read_clearable(const Json& value) {
  // Null must be caught before read_string, which would see it as a value of the wrong type. A
  // missing key never gets here, so the member keeps its default of no change: no key, null and a
  // text are three different requests.
  if (value.is_null()) return ClearableText::removal();
  auto text = read_string(value);
  if (!text.ok()) return std::move(text).error();
  // An empty string is still a text to set and not a removal.
  return ClearableText::set(std::move(text).value());
}

// Reads `target` as the record `name` made of `fields`.
template <typename T, size_t N>
JsonRead<T> read_as(const Json& value, std::string_view name, T& target, const std::array<JsonField, N>& fields) {
  // The fields were bound to members of target, so this call fills target as it reads. On a
  // refusal target may be partly filled, and only the error is returned.
  auto read = read_record(value, {.name = name}, fields);
  if (!read.ok()) return std::move(read).error();
  // Moves out of the caller's local, which must not be used afterwards. The readers below return
  // this result directly.
  return std::move(target);
}

// Short names for the tables below. A missing kRequired key is a refusal, while a missing
// kDefaulted key leaves the member at its initial value, such as false for checked.
constexpr Presence kRequired = Presence::kRequired;
constexpr Presence kOptional = Presence::kOptional;
constexpr Presence kDefaulted = Presence::kDefaulted;

// The order of the table is part of the format, because a record may also come as an array: ["x",
// true] sets item_id to x and checked to true. Reordering the entries would change what such
// arrays mean.
JsonRead<ChecklistToggle> read_checklist_toggle(const Json& value) {
  ChecklistToggle toggle;
  const std::array fields = {
      bind_field("itemId", kRequired, toggle.item_id, read_string),
      bind_field("checked", kRequired, toggle.checked, read_bool),
  };
  return read_as(value, "ChecklistToggle", toggle, fields);
}

// A missing after and a null one both leave the member empty, meaning that no item is named to
// follow.
JsonRead<ChecklistMove> read_checklist_move(const Json& value) {
  ChecklistMove move;
  const std::array fields = {
      bind_field("itemId", kRequired, move.item_id, read_string),
      bind_field("after", kDefaulted, move.after, nullable(read_string)),
  };
  return read_as(value, "ChecklistMove", move, fields);
}

// The text is taken as it stands. The search for an item marker happens later, in
// check_edit_texts.
JsonRead<ChecklistTextEdit> read_checklist_text_edit(const Json& value) {
  ChecklistTextEdit edit;
  const std::array fields = {
      bind_field("itemId", kRequired, edit.item_id, read_string),
      bind_field("text", kRequired, edit.text, read_string),
  };
  return read_as(value, "ChecklistTextEdit", edit, fields);
}

// The array form is text, after, checked, so ["x", null, true] restores a checked item that
// follows no named one. There is no key for an item id, and sending one is refused as an unknown
// field.
JsonRead<ChecklistRestore> read_checklist_restore(const Json& value) {
  ChecklistRestore restore;
  const std::array fields = {
      bind_field("text", kRequired, restore.text, read_string),
      bind_field("after", kDefaulted, restore.after, nullable(read_string)),
      bind_field("checked", kDefaulted, restore.checked, read_bool),
  };
  return read_as(value, "ChecklistRestore", restore, fields);
}

// Both values are required, but an empty string satisfies that, since only presence and type are
// checked here.
JsonRead<CommentTextEdit> read_comment_text_edit(const Json& value) {
  CommentTextEdit edit;
  const std::array fields = {
      bind_field("eventId", kRequired, edit.event_id, read_string),
      bind_field("text", kRequired, edit.text, read_string),
  };
  return read_as(value, "CommentTextEdit", edit, fields);
}

// The times are read as plain strings, so a malformed one passes this reader. Without editedAt, or
// with null, edited_at stays empty.
JsonRead<CommentRestore> read_comment_restore(const Json& value) {
  CommentRestore restore;
  const std::array fields = {
      bind_field("text", kRequired, restore.text, read_string),
      bind_field("occurredAt", kRequired, restore.occurred_at, read_string),
      bind_field("editedAt", kDefaulted, restore.edited_at, nullable(read_string)),
  };
  return read_as(value, "CommentRestore", restore, fields);
}

// The actor is read by its own reader, so a fault inside addedBy refuses the whole record.
JsonRead<ReferenceRestore> read_reference_restore(const Json& value) {
  ReferenceRestore restore;
  const std::array fields = {
      bind_field("id", kRequired, restore.id, read_string),
      bind_field("path", kRequired, restore.path, read_string),
      bind_field("addedAt", kRequired, restore.added_at, read_string),
      bind_field("addedBy", kRequired, restore.added_by, actor_from_json),
      bind_field("after", kDefaulted, restore.after, nullable(read_string)),
  };
  return read_as(value, "ReferenceRestore", restore, fields);
}

// Both file and name are required, and neither is derived from the other when it is missing.
JsonRead<AttachmentRestore> read_attachment_restore(const Json& value) {
  AttachmentRestore restore;
  const std::array fields = {
      bind_field("id", kRequired, restore.id, read_string),
      bind_field("file", kRequired, restore.file, read_string),
      bind_field("name", kRequired, restore.name, read_string),
      bind_field("addedAt", kRequired, restore.added_at, read_string),
      bind_field("addedBy", kRequired, restore.added_by, actor_from_json),
      bind_field("after", kDefaulted, restore.after, nullable(read_string)),
  };
  return read_as(value, "AttachmentRestore", restore, fields);
}

// Only the refusal's message is carried over, which lets callers outside JSON reading handle one
// error type.
template <typename T>
Result<T> as_result(JsonRead<T> read) {
  if (!read.ok()) return AppError::parse_failed(std::move(read).error().message());
  return std::move(read).value();
}

}  // namespace

// Compares with a default edit through the defaulted operator==, so a member added to TicketEdit
// is covered without a change here. An empty labels list is a present value that replaces the
// list, and so counts as a request, whereas an empty checklist equals the default and does not.
bool TicketEdit::asks_nothing() const { return *this == TicketEdit(); }

// Two meanings of null meet in this table. For parts wrapped in nullable it is the same as leaving
// the key out, but for rank, type, due, start and estimate, read by read_clearable, it asks to
// remove the value. The member attachment_registration has no entry on purpose of its contract: a
// request that names it is refused as having an unknown field.
JsonRead<TicketEdit> read_ticket_edit(const Json& value) {
  TicketEdit edit;
  // Parts in their order: the array form takes them in this order, and an
  // unknown key's refusal lists them so.
  const std::array fields = {
      bind_field("title", kOptional, edit.title, nullable(read_string)),
      bind_field("status", kOptional, edit.status, nullable(status_from_json)),
      bind_field("priority", kOptional, edit.priority, nullable(priority_from_json)),
      bind_field("labels", kOptional, edit.labels, nullable(sequence_of(read_string))),
      bind_field("rank", kDefaulted, edit.rank, read_clearable),
      bind_field("type", kDefaulted, edit.type, read_clearable),
      bind_field("due", kDefaulted, edit.due, read_clearable),
      bind_field("start", kDefaulted, edit.start, read_clearable),
      bind_field("estimate", kDefaulted, edit.estimate, read_clearable),
      bind_field("archived", kOptional, edit.archived, nullable(read_bool)),
      bind_field("description", kOptional, edit.description, nullable(read_string)),
      bind_field("checklist", kDefaulted, edit.checklist, sequence_of(read_checklist_toggle)),
      bind_field("moveChecklistItem", kOptional, edit.move_checklist_item, nullable(read_checklist_move)),
      bind_field("editChecklistItem", kOptional, edit.edit_checklist_item, nullable(read_checklist_text_edit)),
      bind_field("removeChecklistItem", kOptional, edit.remove_checklist_item, nullable(read_string)),
      bind_field("restoreChecklistItem", kOptional, edit.restore_checklist_item, nullable(read_checklist_restore)),
      bind_field("addChecklistItems", kDefaulted, edit.add_checklist_items, sequence_of(read_string)),
      bind_field("comment", kOptional, edit.comment, nullable(read_string)),
      bind_field("editComment", kOptional, edit.edit_comment, nullable(read_comment_text_edit)),
      bind_field("removeComment", kOptional, edit.remove_comment, nullable(read_string)),
      bind_field("restoreComment", kOptional, edit.restore_comment, nullable(read_comment_restore)),
      bind_field("removeAttachment", kOptional, edit.remove_attachment, nullable(read_string)),
      bind_field("restoreAttachment", kOptional, edit.restore_attachment, nullable(read_attachment_restore)),
      bind_field("addReference", kOptional, edit.add_reference, nullable(read_string)),
      bind_field("removeReference", kOptional, edit.remove_reference, nullable(read_string)),
      bind_field("restoreReference", kOptional, edit.restore_reference, nullable(read_reference_restore)),
  };
  return read_as(value, "TicketEdit", edit, fields);
}

// Null means absent here, unlike the same four keys in a TicketEdit, because a new ticket has no
// earlier value to remove.
JsonRead<TicketProperties> read_ticket_properties(const Json& value) {
  TicketProperties properties;
  const std::array fields = {
      bind_field("type", kDefaulted, properties.type, nullable(read_string)),
      bind_field("due", kDefaulted, properties.due, nullable(read_string)),
      bind_field("start", kDefaulted, properties.start, nullable(read_string)),
      bind_field("estimate", kDefaulted, properties.estimate, nullable(read_string)),
  };
  return read_as(value, "TicketProperties", properties, fields);
}

// An item given without checked starts unchecked.
JsonRead<NewChecklistItem> read_new_checklist_item(const Json& value) {
  NewChecklistItem item;
  const std::array fields = {
      bind_field("text", kRequired, item.text, read_string),
      bind_field("checked", kDefaulted, item.checked, read_bool),
  };
  return read_as(value, "NewChecklistItem", item, fields);
}

// For callers that need an AppError. Code that reads an edit as part of a larger record uses
// read_ticket_edit, which keeps the reader's own refusal.
Result<TicketEdit> ticket_edit_from_json(const Json& value) { return as_result(read_ticket_edit(value)); }

Result<TicketProperties> ticket_properties_from_json(const Json& value) {
  return as_result(read_ticket_properties(value));
}

Result<NewChecklistItem> new_checklist_item_from_json(const Json& value) {
  return as_result(read_new_checklist_item(value));
}

// Searches the whole text, so the marker is refused in the middle of a line as well as at either
// end. An empty text passes, and line feeds are not looked at here.
error::Checked<void> check_checklist_text(std::string_view text) {
  if (text.find(kItemMarker) == std::string_view::npos) return {};
  return Diagnostic::parse_failed(
      "A checklist item cannot contain the item marker \"<!-- tarnwick:item=\": the marker is how the file keeps "
      "the item's id");
}

namespace {

// A ticket file with CRLF line endings does not parse, so a text that brings
// them in would be refused as the file's fault, after the fact. It is
// refused by its own name instead; a lone carriage return is kept, as the
// file keeps it.
error::Checked<void> check_line_endings(std::string_view text, std::string_view what) {
  // Looks for the pair only: "a\r\nb" is refused, while "a\rb" and "a\nb" pass. One pair anywhere
  // is enough.
  if (text.find("\r\n") == std::string_view::npos) return {};
  // The name given in what opens the message, so callers pass a capitalised phrase such as "The
  // comment".
  return Diagnostic::parse_failed(std::string(what) +
                                  " has CRLF line endings; Tarnwick v0 writes LF files. Convert the line endings and "
                                  "try again.");
}

}  // namespace

error::Checked<void> check_description_text(std::string_view text) {
  return check_line_endings(text, "The description");
}

error::Checked<void> check_comment_text(std::string_view text) {
  // Markers are looked for before line endings, so a comment with both faults is refused for the
  // marker. The first marker line found is the one quoted in the message.
  for (std::string_view line : body_lines(text)) {
    if (!marker_line(line)) continue;
    return Diagnostic::parse_failed("A comment cannot contain a line that reads as a record marker, such as " +
                                    support::debug_quoted(support::trim(line)) +
                                    ": it would end or start a record of the ticket file");
  }
  return check_line_endings(text, "The comment");
}

error::Checked<void> check_edit_texts(const TicketEdit& edit) {
  // These are views into the strings of edit, which stays alive and unchanged for the whole call,
  // so no text is copied.
  std::vector<std::string_view> item_texts;
  if (edit.edit_checklist_item) item_texts.push_back(edit.edit_checklist_item->text);
  if (edit.restore_checklist_item) item_texts.push_back(edit.restore_checklist_item->text);
  // The loop variable must be a reference: a view of a per-iteration copy would dangle once the
  // iteration ended.
  for (const std::string& text : edit.add_checklist_items) item_texts.push_back(text);
  std::vector<std::string_view> comment_texts;
  if (edit.comment) comment_texts.push_back(*edit.comment);
  if (edit.edit_comment) comment_texts.push_back(edit.edit_comment->text);
  if (edit.restore_comment) comment_texts.push_back(edit.restore_comment->text);

  // The groups are checked in a fixed order, which decides the message when several texts are at
  // fault: with a bad checklist text and a bad comment, the checklist refusal is returned. An
  // absent description is skipped.
  if (edit.description) {
    if (auto check = check_description_text(*edit.description); !check.ok()) return check;
  }
  for (std::string_view text : item_texts) {
    if (auto check = check_checklist_text(text); !check.ok()) return check;
  }
  for (std::string_view text : comment_texts) {
    if (auto check = check_comment_text(text); !check.ok()) return check;
  }
  return {};
}

// Stops at the first item refused, and the message does not say which item it was. An empty list
// passes.
error::Checked<void> check_new_checklist(std::span<const NewChecklistItem> items) {
  for (const NewChecklistItem& item : items) {
    if (auto check = check_checklist_text(item.text); !check.ok()) return check;
  }
  return {};
}

}  // namespace tarnwick::core::ticket
