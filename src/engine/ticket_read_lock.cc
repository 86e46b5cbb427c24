/*
 * Takes a folder lock on the ticket file's parent folder for the object's lifetime; fd_ stays -1
 * when there is nothing to release.
 */
#include "engine/ticket_read_lock.h"

#include "core/storage/file_system.h"

namespace tarnwick::engine {

TicketReadLock::TicketReadLock(const std::filesystem::path& ticket_file) {
  const std::filesystem::path folder = ticket_file.parent_path();
  if (folder.empty() || core::storage::system_file_system().lock_folder(folder, &fd_)) fd_ = -1;
}

TicketReadLock::~TicketReadLock() {
  if (fd_ >= 0) (void)core::storage::system_file_system().close(fd_);
}

}  // namespace tarnwick::engine
