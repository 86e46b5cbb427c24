/*
 * Writes a ticket and its nested records as JSON, and translates event kinds to and from their
 * words. The to_json for Ticket drives the rest: its lists go through list_json, which calls the
 * overload for the element type, and events in turn write their changes and actor. Members appear
 * in the order they are assigned, so moving a statement changes the output.
 */
#include "core/ticket/ticket.h"

#include <array>

namespace tarnwick::core::ticket {
namespace {

using support::OrderedJson;

// The order must match EventKind::Value, because the index is used as the enumerator and back.
// kOther has no entry: its value, 4, is one past the end.
constexpr std::array<std::string_view, 4> kKindWords = {"create", "update", "comment", "external_change"};

// An empty string is a value and is written as ""; only nullopt leaves the key out.
void put_optional(OrderedJson& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

template <typename T>
OrderedJson list_json(const std::vector<T>& items) {
  // Starting from an explicit array makes an empty vector come out as [].
  OrderedJson out = OrderedJson::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

OrderedJson text_list_json(const std::vector<std::string>& items) {
  OrderedJson out = OrderedJson::array();
  for (const std::string& item : items) out.push_back(item);
  return out;
}

}  // namespace

std::string_view Reference::name() const {
  // The result is a view into path, so it must not be used after the Reference is gone or its path
  // has changed.
  std::string_view rest = path;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  size_t slash = rest.rfind('/');
  // Without a slash the whole rest is the name: "docs//" is first cut to "docs" and returned as
  // is. A path of slashes alone is cut to nothing and gives an empty name.
  return slash == std::string_view::npos ? rest : rest.substr(slash + 1);
}

EventKind EventKind::from_text(std::string_view text) {
  for (size_t i = 0; i < kKindWords.size(); ++i) {
    // "comment" is found at index 2, which is kComment.
    if (kKindWords[i] == text) return EventKind(static_cast<Value>(i));
  }
  return other(std::string(text));
}

// kOther has to be tested first, since its value would read past the word table. Its text is a
// view into this object and lives no longer than it.
std::string_view EventKind::text() const { return value_ == kOther ? std::string_view(other_) : kKindWords[value_]; }

OrderedJson to_json(const FieldChange& change) {
  OrderedJson out = OrderedJson::object();
  out["field"] = change.field;
  put_optional(out, "from", change.from);
  put_optional(out, "to", change.to);
  return out;
}

OrderedJson to_json(const ChecklistItem& item) {
  OrderedJson out = OrderedJson::object();
  put_optional(out, "id", item.id);
  out["text"] = item.text;
  out["checked"] = item.checked;
  return out;
}

OrderedJson to_json(const Attachment& attachment) {
  OrderedJson out = OrderedJson::object();
  out["id"] = attachment.id;
  out["file"] = attachment.file;
  out["name"] = attachment.name;
  out["mediaType"] = attachment.media_type;
  out["size"] = attachment.size;
  out["addedAt"] = attachment.added_at;
  out["addedBy"] = to_json(attachment.added_by);
  return out;
}

OrderedJson to_json(const Reference& reference) {
  OrderedJson out = OrderedJson::object();
  out["id"] = reference.id;
  out["path"] = reference.path;
  out["addedAt"] = reference.added_at;
  out["addedBy"] = to_json(reference.added_by);
  return out;
}

OrderedJson to_json(const ActivityEvent& event) {
  OrderedJson out = OrderedJson::object();
  out["id"] = event.id;
  out["kind"] = std::string(event.kind.text());
  out["occurredAt"] = event.occurred_at;
  put_optional(out, "editedAt", event.edited_at);
  out["actor"] = to_json(event.actor);
  out["changes"] = list_json(event.changes);
  out["body"] = event.body;
  return out;
}

OrderedJson to_json(const Ticket& ticket) {
  OrderedJson out = OrderedJson::object();
  out["id"] = ticket.id;
  out["key"] = ticket.key;
  out["title"] = ticket.title;
  out["status"] = to_json(ticket.status);
  out["priority"] = to_json(ticket.priority);
  put_optional(out, "assignee", ticket.assignee);
  out["labels"] = text_list_json(ticket.labels);
  put_optional(out, "rank", ticket.rank);
  put_optional(out, "type", ticket.type);
  put_optional(out, "due", ticket.due);
  put_optional(out, "start", ticket.start);
  put_optional(out, "estimate", ticket.estimate);
  out["createdAt"] = ticket.created_at;
  out["updatedAt"] = ticket.updated_at;
  put_optional(out, "archivedAt", ticket.archived_at);
  out["description"] = ticket.description;
  out["checklist"] = list_json(ticket.checklist);
  out["attachments"] = list_json(ticket.attachments);
  out["references"] = list_json(ticket.references);
  out["activity"] = list_json(ticket.activity);
  out["historyIncomplete"] = ticket.history_incomplete;
  out["unknownKeys"] = text_list_json(ticket.unknown_keys);
  // Diagnostic writes itself through a member function, while list_json calls a free to_json, so
  // this list is built by hand.
  OrderedJson diagnostics = OrderedJson::array();
  for (const Diagnostic& diagnostic : ticket.record_diagnostics) diagnostics.push_back(diagnostic.to_json());
  out["recordDiagnostics"] = std::move(diagnostics);
  return out;
}

}  // namespace tarnwick::core::ticket
