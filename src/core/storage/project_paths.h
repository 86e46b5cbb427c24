// Where a project's files live below its root folder. Every path is the
// root as given with components joined on; nothing is resolved on disk, so
// a caller that needs the canonical location canonicalises the root first.
#ifndef TARNWICK_CORE_STORAGE_PROJECT_PATHS_H_
#define TARNWICK_CORE_STORAGE_PROJECT_PATHS_H_

#include <filesystem>
#include <string_view>

namespace tarnwick::core::storage {

inline constexpr std::string_view kProjectFolderName = ".tarnwick";
inline constexpr std::string_view kProjectFileName = "tarnwick.yaml";
inline constexpr std::string_view kTicketsFolderName = "tickets";

// root/.tarnwick
inline std::filesystem::path project_folder_path(const std::filesystem::path& root) {
  return root / kProjectFolderName;
}
// root/.tarnwick/tarnwick.yaml
inline std::filesystem::path project_file_path(const std::filesystem::path& root) {
  return project_folder_path(root) / kProjectFileName;
}
// root/.tarnwick/tickets
inline std::filesystem::path tickets_folder_path(const std::filesystem::path& root) {
  return project_folder_path(root) / kTicketsFolderName;
}

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_PROJECT_PATHS_H_
