/*
 * Turns ticket rows into JSON in two ways: to_json builds an ordered value, and append_json writes
 * the same text directly onto a string. For an indexed row the direct way is append_indexed, whose
 * member names, order and conditions repeat those of to_json(const IndexedRow&) and have to change
 * together with it. A degraded row has no second writer, since append_json dumps the value its
 * to_json built. The accessors and to_json for TicketRow pick the form through std::visit.
 */
#include "core/model/ticket_row.h"

#include <charconv>
#include <string_view>

namespace tarnwick::core::model {
namespace {

using support::OrderedJson;

void put_if_present(OrderedJson& out, const char* name, const std::optional<std::string>& value) {
  if (value) out[name] = *value;
}

// `,"name":` then the value; `member` holds the comma and both quotes.
void append_member(std::string& out, std::string_view member, std::string_view value) {
  out += member;
  support::append_json_string(out, value);
}

void append_member(std::string& out, std::string_view member, uint64_t value) {
  out += member;
  // The largest uint64_t, 18446744073709551615, has 20 digits, so 24 characters always suffice and
  // the conversion cannot fail.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof(digits), value);
  // to_chars writes no terminating zero, so the end comes from the returned pointer.
  out.append(digits, written.ptr);
}

void append_if_present(std::string& out, std::string_view member, const std::optional<std::string>& value) {
  if (value) append_member(out, member, *value);
}

void append_indexed(std::string& out, const IndexedRow& row) {
  // `state` opens the object without a comma, which is why each later member can begin with one.
  out += "{\"state\":\"indexed\"";
  append_member(out, ",\"key\":", row.key);
  append_member(out, ",\"id\":", row.id);
  append_member(out, ",\"title\":", row.title);
  // word() has to give the text that ticket::to_json gives for the same status, or the two forms
  // part.
  append_member(out, ",\"status\":", row.status.word());
  append_member(out, ",\"priority\":", row.priority.word());
  out += ",\"labels\":[";
  for (size_t i = 0; i < row.labels.size(); ++i) {
    if (i > 0) out += ',';
    support::append_json_string(out, row.labels[i]);
  }
  out += ']';
  append_if_present(out, ",\"rank\":", row.rank);
  append_if_present(out, ",\"type\":", row.type);
  append_if_present(out, ",\"due\":", row.due);
  append_if_present(out, ",\"start\":", row.start);
  append_if_present(out, ",\"estimate\":", row.estimate);
  append_member(out, ",\"createdAt\":", row.created_at);
  append_member(out, ",\"updatedAt\":", row.updated_at);
  append_if_present(out, ",\"archivedAt\":", row.archived_at);
  append_member(out, ",\"checkedCount\":", row.checked_count);
  append_member(out, ",\"checklistCount\":", row.checklist_count);
  append_member(out, ",\"commentCount\":", row.comment_count);
  append_member(out, ",\"attachmentCount\":", row.attachment_count);
  if (row.last_activity) {
    out += ",\"lastActivity\":";
    append_json(out, *row.last_activity);
  }
  append_member(out, ",\"contentHash\":", row.content_hash);
  append_member(out, ",\"relativePath\":", row.relative_path);
  // Left out when empty, whereas `labels` is written as [] when it has none; to_json makes the
  // same distinction.
  if (!row.record_diagnostics.empty()) {
    out += ",\"recordDiagnostics\":[";
    for (size_t i = 0; i < row.record_diagnostics.size(); ++i) {
      if (i > 0) out += ',';
      support::append_json(out, row.record_diagnostics[i].to_json());
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

const std::string& key_of(const TicketRow& row) {
  // The return type is spelled out because plain deduction would give a std::string by value, and
  // the function would return a reference to a temporary. As it is, the reference points into
  // `row` and lives only as long as the row does.
  return std::visit([](const auto& form) -> const std::string& { return form.key; }, row);
}

const std::string& content_hash_of(const TicketRow& row) {
  return std::visit([](const auto& form) -> const std::string& { return form.content_hash; }, row);
}

OrderedJson to_json(const IndexedRow& row) {
  OrderedJson out = OrderedJson::object();
  out["state"] = "indexed";
  out["key"] = row.key;
  out["id"] = row.id;
  out["title"] = row.title;
  out["status"] = ticket::to_json(row.status);
  out["priority"] = ticket::to_json(row.priority);
  out["labels"] = row.labels;
  put_if_present(out, "rank", row.rank);
  put_if_present(out, "type", row.type);
  put_if_present(out, "due", row.due);
  put_if_present(out, "start", row.start);
  put_if_present(out, "estimate", row.estimate);
  out["createdAt"] = row.created_at;
  out["updatedAt"] = row.updated_at;
  put_if_present(out, "archivedAt", row.archived_at);
  out["checkedCount"] = row.checked_count;
  out["checklistCount"] = row.checklist_count;
  out["commentCount"] = row.comment_count;
  out["attachmentCount"] = row.attachment_count;
  if (row.last_activity) out["lastActivity"] = to_json(*row.last_activity);
  out["contentHash"] = row.content_hash;
  out["relativePath"] = row.relative_path;
  if (!row.record_diagnostics.empty()) {
    OrderedJson diagnostics = OrderedJson::array();
    for (const Diagnostic& diagnostic : row.record_diagnostics) diagnostics.push_back(diagnostic.to_json());
    out["recordDiagnostics"] = std::move(diagnostics);
  }
  return out;
}

OrderedJson to_json(const DegradedRow& row) {
  OrderedJson out = OrderedJson::object();
  out["state"] = "degraded";
  out["key"] = row.key;
  out["contentHash"] = row.content_hash;
  out["relativePath"] = row.relative_path;
  out["byteLength"] = row.byte_length;
  out["readOnly"] = row.read_only;
  if (row.last_known_status) out["lastKnownStatus"] = ticket::to_json(*row.last_known_status);
  out["diagnostic"] = row.diagnostic.to_json();
  return out;
}

OrderedJson to_json(const TicketRow& row) {
  // `form` has the type of the alternative held, so the overload for that struct is chosen and not
  // this one again.
  return std::visit([](const auto& form) { return to_json(form); }, row);
}

void append_json(std::string& out, const TicketRow& row) {
  // The return ends the function for an indexed row, so std::get below finds a DegradedRow, the
  // only other alternative.
  if (const auto* indexed = std::get_if<IndexedRow>(&row)) return append_indexed(out, *indexed);
  // Degraded rows are few, and their diagnostic has a form of its own.
  support::append_json(out, to_json(std::get<DegradedRow>(row)));
}

}  // namespace tarnwick::core::model
