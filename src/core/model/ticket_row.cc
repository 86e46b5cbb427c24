#include "core/model/ticket_row.h"

namespace tarnwick::core::model {
namespace {

using support::OrderedJson;

void put_if_present(OrderedJson& out, const char* name, const std::optional<std::string>& value) {
  if (value) out[name] = *value;
}

}  // namespace

const std::string& key_of(const TicketRow& row) {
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
  return std::visit([](const auto& form) { return to_json(form); }, row);
}

}  // namespace tarnwick::core::model
