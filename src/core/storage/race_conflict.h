// The error of a replacement that found another writer's bytes in place and
// put them back: the ticket file is read again so the error can say what it
// now holds.
#ifndef TARNWICK_CORE_STORAGE_RACE_CONFLICT_H_
#define TARNWICK_CORE_STORAGE_RACE_CONFLICT_H_

#include <filesystem>
#include <string_view>

#include "core/error/error.h"
#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

// The conflict for `target`, read again through the handle `folder` of its
// folder `folder_path` (so it is read wherever that folder is by now): the
// conflict of a stale edit (ticketKey, expectedHash, actualHash and, as far
// as the file says, actualUpdatedAt and who made its last activity entry)
// plus path and racedInsideWrite = "true"; or the error of reading it again.
AppError raced_write_conflict(FileSystem& fs, int folder, const std::filesystem::path& folder_path,
                              const std::filesystem::path& target, std::string_view expected);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_RACE_CONFLICT_H_
