// TicketDetail: everything about one ticket, the answer to reading it; and
// OrphanAttachment, a file in the ticket's attachments folder that no
// attachment record names.
//
// Plain values. Which records the lists name, and how much of the file `raw`
// keeps, is the work of whoever reads the detail; this only writes it.
#ifndef TARNWICK_CORE_MODEL_TICKET_DETAIL_H_
#define TARNWICK_CORE_MODEL_TICKET_DETAIL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/ticket/ticket.h"
#include "support/json.h"

namespace tarnwick::core::model {

struct OrphanAttachment {
  std::string file;  // "attachments/<name>", relative to the ticket's folder
  uint64_t size = 0;
  std::optional<std::string> media_type;  // none when no kind was recognised

  friend bool operator==(const OrphanAttachment&, const OrphanAttachment&) = default;
};

struct TicketDetail {
  std::string key;
  std::string relative_path;
  std::string content_hash;  // the expectedHash of the next edit
  uint64_t byte_length = 0;
  bool read_only = false;
  std::optional<ticket::Ticket> ticket;  // absent when the file did not parse
  std::optional<Diagnostic> diagnostic;  // why it did not
  std::string raw;
  bool raw_truncated = false;
  // Record ids, except orphan_attachments.
  std::vector<std::string> missing_attachments;
  std::vector<OrphanAttachment> orphan_attachments;
  std::vector<std::string> missing_references;
  std::vector<std::string> outside_references;
  std::vector<std::string> unopenable_attachments;

  friend bool operator==(const TicketDetail&, const TicketDetail&) = default;
};

// {"file", "size", "mediaType"}, mediaType left out when absent.
support::OrderedJson to_json(const OrphanAttachment& orphan);
// {"key", "relativePath", "contentHash", "byteLength", "readOnly", "ticket",
// "diagnostic", "raw", "rawTruncated", "missingAttachments",
// "orphanAttachments", "missingReferences", "outsideReferences",
// "unopenableAttachments"}: ticket and diagnostic left out when absent, the
// lists always written.
support::OrderedJson to_json(const TicketDetail& detail);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_TICKET_DETAIL_H_
