// TicketWrite: a prepared write of one ticket file. Preparing it is the
// store's work; committing it (atomic_write for a new ticket, the
// hash-checked replacement for an existing one) belongs to the engine or the
// command line tool. It never leaves the process.
#ifndef TARNWICK_CORE_MODEL_TICKET_WRITE_H_
#define TARNWICK_CORE_MODEL_TICKET_WRITE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ticket/ticket.h"

namespace tarnwick::core::model {

struct TicketWrite {
  std::string key;
  std::filesystem::path path;  // of ticket.md
  std::string text;            // the whole new file
  std::vector<ticket::FieldChange> changes;
  // The content hash the file must still have; none for a new ticket.
  std::optional<std::string> expected_hash;

  friend bool operator==(const TicketWrite&, const TicketWrite&) = default;
};

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_TICKET_WRITE_H_
