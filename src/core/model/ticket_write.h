// TicketWrite: a prepared write of one ticket file. Preparing it is the
// store's work; committing it (atomic_write for a new ticket, the
// hash-checked replacement for an existing one) belongs to the engine or the
// command line tool. It never leaves the process.
#ifndef TARNWICK_CORE_MODEL_TICKET_WRITE_H_
#define TARNWICK_CORE_MODEL_TICKET_WRITE_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ticket/ticket.h"

namespace tarnwick::core::model {

// What a new ticket's write keeps of the claim on its key, so that the
// folder made for it can be given back when the write fails, wherever the
// project has been moved meanwhile.
class ClaimedFolder {
 public:
  virtual ~ClaimedFolder() = default;
  // Removes the folder when it is empty; every failure is ignored.
  virtual void discard() const = 0;
  // Whether `folder`, the path the folder was claimed at, still names it: not
  // so when another folder was put in the project's place meanwhile.
  virtual bool in_place(const std::filesystem::path& folder) const = 0;
};

struct TicketWrite {
  std::string key;
  std::filesystem::path path;  // of ticket.md
  std::string text;            // the whole new file
  std::vector<ticket::FieldChange> changes;
  // The content hash the file must still have; none for a new ticket.
  std::optional<std::string> expected_hash;
  // For a new ticket, its claimed folder; shared by every copy of the write.
  std::shared_ptr<const ClaimedFolder> claim;

  friend bool operator==(const TicketWrite&, const TicketWrite&) = default;
};

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_TICKET_WRITE_H_
