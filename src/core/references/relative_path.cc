#include "core/references/relative_path.h"

#include <vector>

#include "support/utf8.h"

namespace tarnwick::core::references {
namespace {

// The components of a path, without the empty one a trailing separator
// leaves (so /p/project/ is the same root as /p/project).
std::vector<std::filesystem::path> components_of(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const std::filesystem::path& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::string relative_to(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::vector<std::filesystem::path> root_parts = components_of(root);
  const std::vector<std::filesystem::path> parts = components_of(path);
  bool inside = !root_parts.empty() && root_parts.size() <= parts.size();
  for (size_t i = 0; inside && i < root_parts.size(); ++i) inside = root_parts[i] == parts[i];
  if (!inside) return support::to_utf8_lossy(path.native());
  std::string text;
  for (size_t i = root_parts.size(); i < parts.size(); ++i) {
    if (!text.empty()) text += '/';
    text += parts[i].native();
  }
  return support::to_utf8_lossy(text);
}

}  // namespace tarnwick::core::references
