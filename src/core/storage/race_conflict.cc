#include "core/storage/race_conflict.h"

#include <optional>
#include <string>

#include "core/storage/target_path.h"
#include "core/storage/ticket_file.h"

namespace tarnwick::core::storage {

// The other writer's file is read as a ticket, without a project key, so the
// conflict names when and by whom it was last changed, like the conflict a
// stale edit gets before it is written.
AppError raced_write_conflict(FileSystem& fs, const std::filesystem::path& target, std::string_view expected) {
  Result<TicketFile> file = read_ticket_file_owned_by(fs, target, std::nullopt);
  if (!file.ok()) return std::move(file).error();
  return conflict_error(*file, expected)
      .with_context("path", display_path(target))
      .with_context("racedInsideWrite", "true");
}

}  // namespace tarnwick::core::storage
