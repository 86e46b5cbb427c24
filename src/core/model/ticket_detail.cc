/*
 * Turns a ticket's detail into one ordered JSON object, using the orphan overload for each file in
 * `orphan_attachments` and leaving the ticket and the diagnostic to their own to_json.
 */
#include "core/model/ticket_detail.h"

namespace tarnwick::core::model {

using support::OrderedJson;

OrderedJson to_json(const OrphanAttachment& orphan) {
  OrderedJson out = OrderedJson::object();
  out["file"] = orphan.file;
  out["size"] = orphan.size;
  if (orphan.media_type) out["mediaType"] = *orphan.media_type;
  return out;
}

OrderedJson to_json(const TicketDetail& detail) {
  OrderedJson out = OrderedJson::object();
  out["key"] = detail.key;
  out["relativePath"] = detail.relative_path;
  out["contentHash"] = detail.content_hash;
  out["byteLength"] = detail.byte_length;
  out["readOnly"] = detail.read_only;
  // The two optionals are tested separately: a file that did not parse gives no `ticket` member
  // rather than a null one.
  if (detail.ticket) out["ticket"] = ticket::to_json(*detail.ticket);
  if (detail.diagnostic) out["diagnostic"] = detail.diagnostic->to_json();
  out["raw"] = detail.raw;
  out["rawTruncated"] = detail.raw_truncated;
  // An empty list becomes [], so the member is there either way.
  out["missingAttachments"] = detail.missing_attachments;
  OrderedJson orphans = OrderedJson::array();
  for (const OrphanAttachment& orphan : detail.orphan_attachments) orphans.push_back(to_json(orphan));
  out["orphanAttachments"] = std::move(orphans);
  out["missingReferences"] = detail.missing_references;
  out["outsideReferences"] = detail.outside_references;
  out["unopenableAttachments"] = detail.unopenable_attachments;
  return out;
}

}  // namespace tarnwick::core::model
