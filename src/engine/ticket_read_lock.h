// TicketReadLock: the writers' advisory lock on one ticket's folder, taken
// by the engine while it reads the ticket file into its index.
//
// A hash-checked replacement briefly leaves its own bytes at the ticket file
// when it finds that another writer got there first (between its exchange
// and the exchange back). A reader that looks at that moment sees text that
// is never kept, and an index holding it would answer rows (and hashes) no
// file has. Replacements hold this lock across that window, so a read done
// under it sees only what stays.
//
// Without the lock (a file system that refuses it) the read goes ahead as
// before. Held by one thread for the length of one read; never nested.
#ifndef TARNWICK_ENGINE_TICKET_READ_LOCK_H_
#define TARNWICK_ENGINE_TICKET_READ_LOCK_H_

#include <filesystem>

namespace tarnwick::engine {

class TicketReadLock {
 public:
  // Waits for the lock of the folder holding `ticket_file`.
  explicit TicketReadLock(const std::filesystem::path& ticket_file);
  ~TicketReadLock();
  TicketReadLock(const TicketReadLock&) = delete;
  TicketReadLock& operator=(const TicketReadLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_TICKET_READ_LOCK_H_
