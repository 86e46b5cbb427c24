/*
 * Splits paths into components and decides from the text alone whether an archive entry may be
 * unpacked. A check refuses any path not made of plain names, then compares the first name with
 * the root, then looks at the link's target. The root is kept between calls and set by the first
 * path that passes the plain-name check, so one EntryRules object serves one archive.
 */
#include "bundle_replace/entry_path.h"

namespace tarnwick::bundle_replace {
namespace {

bool is_apple_double(std::string_view name) { return name.size() >= 2 && name.substr(0, 2) == "._"; }

// The reason a path is not made of plain, non-AppleDouble names; nothing
// when it is.
std::optional<std::string_view> plain_path_refusal(const std::vector<Component>& components) {
  for (const Component& c : components) {
    if (c.kind != Component::Kind::kName) return kNotPlain;
    if (is_apple_double(c.name)) return kAppleDouble;
  }
  return std::nullopt;
}

// Walks the target from the folder that holds the link; `depth` counts folders below the root.
// App.app/a/l has 3 components and starts at 1, so one ".." reaches the root and a second is
// refused.
bool symbolic_target_stays_inside(size_t entry_components, std::string_view target) {
  // An entry of one component (the root itself as a link) starts at 0, not -1, which the test for
  // 0 below would miss.
  long depth = entry_components >= 2 ? static_cast<long>(entry_components) - 2 : 0;
  for (const Component& c : split_components(target)) {
    switch (c.kind) {
      case Component::Kind::kRoot:
        return false;
      case Component::Kind::kCurrent:
        break;
      case Component::Kind::kParent:
        // Tested at each step, not on the final depth, so a target that climbs out and comes back
        // is refused too.
        if (depth == 0) return false;
        --depth;
        break;
      case Component::Kind::kName:
        ++depth;
        break;
    }
  }
  return true;
}

}  // namespace

// The names are views into `path`, which must outlive the result.
std::vector<Component> split_components(std::string_view path) {
  std::vector<Component> out;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({Component::Kind::kRoot, {}});
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(pos, end - pos);
    if (piece == ".") {
      // Only a leading "." counts; one after a root or a name is dropped.
      if (out.empty()) out.push_back({Component::Kind::kCurrent, {}});
    } else if (piece == "..") {
      out.push_back({Component::Kind::kParent, {}});
    } else if (!piece.empty()) {
      out.push_back({Component::Kind::kName, piece});
    }
    pos = end + 1;
  }
  return out;
}

std::vector<std::string> names_of(std::string_view path) {
  std::vector<std::string> names;
  for (const Component& c : split_components(path)) {
    if (c.kind == Component::Kind::kName) names.emplace_back(c.name);
  }
  return names;
}

std::optional<std::string_view> EntryRules::refusal(std::string_view path, LinkKind link, std::string_view target) {
  const std::vector<Component> components = split_components(path);
  // Must come before front().name is used: just a kName component has a name.
  if (std::optional<std::string_view> reason = plain_path_refusal(components)) return reason;
  if (components.empty()) return kEmpty;
  const std::string_view first = components.front().name;
  // Set before the link is checked, so a first entry refused for its link still fixes the root.
  if (!root_) root_ = std::string(first);
  if (first != *root_) return kOutsideBundle;

  switch (link) {
    case LinkKind::kNone:
      break;
    case LinkKind::kHard: {
      const std::vector<Component> linked = split_components(target);
      if (linked.empty() || plain_path_refusal(linked) || linked.front().name != *root_) return kLinksOutside;
      break;
    }
    case LinkKind::kSymbolic:
      if (!symbolic_target_stays_inside(components.size(), target)) return kLinksOutside;
      break;
  }
  return std::nullopt;
}

}  // namespace tarnwick::bundle_replace
