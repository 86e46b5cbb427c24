#include "core/attachments/outside_references.h"

#include <system_error>

namespace tarnwick::core::attachments {

namespace fs = std::filesystem;

bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto it = path.begin();
  for (auto part = prefix.begin(); part != prefix.end(); ++part) {
    // "/project/" ends in an empty component that names nothing.
    if (part->empty() && std::next(part) == prefix.end()) break;
    if (it == path.end() || *it != *part) return false;
    ++it;
  }
  return !prefix.empty();
}

std::vector<std::string> outside_references(const fs::path& root, const ticket::Ticket& ticket) {
  std::error_code error;
  fs::path canonical_root = fs::canonical(root, error);
  if (error) canonical_root = root;

  std::vector<std::string> outside;
  for (const ticket::Reference& reference : ticket.references) {
    const fs::path stored(reference.path);
    const fs::path joined = stored.is_absolute() ? stored : root / stored;
    fs::path resolved = fs::canonical(joined, error);
    if (error) resolved = joined;
    if (!starts_with_components(resolved, canonical_root) && !starts_with_components(resolved, root)) {
      outside.push_back(reference.id);
    }
  }
  return outside;
}

}  // namespace tarnwick::core::attachments
