// WriteResult, the answer to every write of a ticket file, and AttachedFile,
// the answer to attaching a file (the record that now names the stored file,
// with the write that added it).
#ifndef TARNWICK_CORE_MODEL_WRITE_RESULT_H_
#define TARNWICK_CORE_MODEL_WRITE_RESULT_H_

#include <cstdint>
#include <vector>

#include "core/model/ticket_row.h"
#include "core/ticket/ticket.h"
#include "support/json.h"

namespace tarnwick::core::model {

struct WriteResult {
  TicketRow ticket;         // the row as written
  uint64_t generation = 0;  // of the index after the write
  std::vector<ticket::FieldChange> changes;

  friend bool operator==(const WriteResult&, const WriteResult&) = default;
};

struct AttachedFile {
  ticket::Attachment attachment;
  WriteResult written;

  friend bool operator==(const AttachedFile&, const AttachedFile&) = default;
};

// {"ticket", "generation", "changes"}; changes always written.
support::OrderedJson to_json(const WriteResult& result);
// {"attachment", "written"}.
support::OrderedJson to_json(const AttachedFile& attached);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_WRITE_RESULT_H_
