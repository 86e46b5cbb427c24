#include "core/storage/race_conflict.h"

#include <optional>
#include <string>

#include "core/storage/target_path.h"
#include "core/storage/ticket_file.h"

namespace tarnwick::core::storage {

// The other writer's file is read as a ticket, without a project key, so the
// conflict names when and by whom it was last changed, like the conflict a
// stale edit gets before it is written.
AppError raced_write_conflict(FileSystem& fs, int folder, const std::filesystem::path& folder_path,
                              const std::filesystem::path& target, std::string_view expected) {
  FileRead read;
  const std::optional<std::string> name = last_component_of(target);
  const std::error_code error = name ? fs.read_file_in(folder, folder_path, *name, FinalLink::kRefuse, &read)
                                     : std::make_error_code(std::errc::is_a_directory);
  if (error) return AppError::io("Reading ticket", target, error);
  Result<TicketFile> file = ticket_file_from_bytes(target, std::move(read.bytes), std::nullopt);
  if (!file.ok()) return std::move(file).error();
  return conflict_error(*file, expected)
      .with_context("path", display_path(target))
      .with_context("racedInsideWrite", "true");
}

}  // namespace tarnwick::core::storage
