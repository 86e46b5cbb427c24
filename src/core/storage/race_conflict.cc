#include "core/storage/race_conflict.h"

#include <optional>
#include <string>

#include "core/storage/content_hash.h"
#include "core/storage/target_path.h"
#include "support/utf8.h"

namespace tarnwick::core::storage {

// What the ticket file holds now is described by its folder key and content
// hash. The ticket's own last change (updated_at and the actor of its last
// activity entry) is added once ticket files are read into documents here.
AppError raced_write_conflict(FileSystem& fs, const std::filesystem::path& target, std::string_view expected) {
  std::string bytes;
  if (const std::error_code error = fs.read_file(target, &bytes)) return AppError::io("Reading ticket", target, error);

  std::optional<std::string> key;
  if (const auto folder = parent_folder_of(target)) key = last_component_of(*folder);
  if (!key || !support::is_valid_utf8(*key)) {
    return AppError(ErrorCode::kParseFailed, "A ticket directory must have a UTF-8 name", false)
        .with_context("path", display_path(target));
  }

  return AppError::conflict(*key + " changed on disk. Your version was not written over it.")
      .with_context("ticketKey", *key)
      .with_context("expectedHash", std::string(expected))
      .with_context("actualHash", content_hash(bytes))
      .with_context("path", display_path(target))
      .with_context("racedInsideWrite", "true");
}

}  // namespace tarnwick::core::storage
