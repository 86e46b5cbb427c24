/*
 * Takes the shared lock on a ticket's folder at construction and releases it at destruction.
 */
#include "core/storage/ticket_read_lock.h"

namespace tarnwick::core::storage {

TicketReadLock::TicketReadLock(const std::filesystem::path& ticket_file)
    : TicketReadLock(system_file_system(), ticket_file) {}

TicketReadLock::TicketReadLock(FileSystem& fs, const std::filesystem::path& ticket_file) : fs_(fs) {
  const std::filesystem::path folder = ticket_file.parent_path();
  // A failed lock leaves -1, so the read goes ahead unlocked.
  if (folder.empty() || fs_.lock_folder_shared(folder, &fd_)) fd_ = -1;
}

TicketReadLock::~TicketReadLock() {
  if (fd_ >= 0) (void)fs_.close(fd_);
}

}  // namespace tarnwick::core::storage
