// How the reference scan names a path: relative to the project when it lies
// inside it, as text a person can read. Pure; nothing is resolved on disk.
#ifndef TARNWICK_CORE_REFERENCES_RELATIVE_PATH_H_
#define TARNWICK_CORE_REFERENCES_RELATIVE_PATH_H_

#include <filesystem>
#include <string>

namespace tarnwick::core::references {

// `path` without `root` at its front when root's components are the first
// components of path (compared one by one, not as text: /p/pro is not inside
// /p/project), joined with "/"; the root itself gives "". Any other path is
// given whole. A name that is not UTF-8 is shown with replacement characters.
std::string relative_to(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace tarnwick::core::references

#endif  // TARNWICK_CORE_REFERENCES_RELATIVE_PATH_H_
