// Taking a target path apart the way the durable writes need it: the folder
// its temporary sibling goes into and its last component. Pure text work on
// the path as given; nothing is resolved on disk.
#ifndef TARNWICK_CORE_STORAGE_TARGET_PATH_H_
#define TARNWICK_CORE_STORAGE_TARGET_PATH_H_

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::core::storage {

// The folder that holds `path`: none for an empty path and for the root;
// "." for a bare relative name, so that the folder can be opened.
// Trailing slashes and "." components at the end are not components.
std::optional<std::filesystem::path> parent_folder_of(const std::filesystem::path& path);

// The raw bytes of the last component; none for an empty path, the root, or
// a last component "..".
std::optional<std::string> last_component_of(const std::filesystem::path& path);

// The path as display text: invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The name a target goes by in messages and in temporary and conflict-copy
// names: its last component when that is UTF-8, else "ticket.md".
std::string write_name_of(const std::filesystem::path& target);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_TARGET_PATH_H_
