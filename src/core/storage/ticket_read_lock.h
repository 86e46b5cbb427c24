// TicketReadLock: the writers' advisory lock on one ticket's folder, taken
// shared by a reader of the ticket file.
//
// A hash-checked replacement briefly leaves its own bytes at the ticket file
// when it finds that another writer got there first (between its exchange
// and the exchange back). A reader that looks at that moment sees text that
// is never kept: an index holding it would answer rows (and hashes) no file
// has, and an edit prepared from it would be refused as a conflict with a
// change nobody made. Replacements hold the lock exclusively across that
// window, so a read done under it sees only what stays. Readers share it and
// never wait for one another.
//
// The wait is short (kReadPatience, writers_lock.h): a lock held longer than
// any exchange takes belongs to a stuck process, and the read then goes
// ahead without it, as it does without the lock (a file system that refuses
// it). Held by one thread for the length of one read; never nested.
#ifndef TARNWICK_CORE_STORAGE_TICKET_READ_LOCK_H_
#define TARNWICK_CORE_STORAGE_TICKET_READ_LOCK_H_

#include <filesystem>

#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

class TicketReadLock {
 public:
  // Waits a moment at most for the lock of the folder holding `ticket_file`.
  explicit TicketReadLock(const std::filesystem::path& ticket_file);
  TicketReadLock(FileSystem& fs, const std::filesystem::path& ticket_file);
  ~TicketReadLock();
  TicketReadLock(const TicketReadLock&) = delete;
  TicketReadLock& operator=(const TicketReadLock&) = delete;

 private:
  FileSystem& fs_;
  int fd_ = -1;
};

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_TICKET_READ_LOCK_H_
