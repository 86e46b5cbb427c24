/*
 * Splits paths purely as text: both lookups start from trimmed, so they agree on which component
 * is last, and write_name_of builds on last_component_of.
 */
#include "core/storage/target_path.h"

#include <string_view>

#include "support/utf8.h"

namespace tarnwick::core::storage {
namespace {

// The path without trailing slashes and trailing "." components; "" for an
// empty path, "/" for the root.
std::string_view trimmed(std::string_view text) {
  for (;;) {
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    if (text.size() >= 2 && text.substr(text.size() - 2) == "/.") {
      // Only the dot goes here; the next round drops the slash before it. "a/b/." becomes "a/b/"
      // and then "a/b", while "/." stops at "/".
      text.remove_suffix(1);
      continue;
    }
    return text;
  }
}

}  // namespace

std::optional<std::filesystem::path> parent_folder_of(const std::filesystem::path& path) {
  const std::string_view text = trimmed(path.native());
  if (text.empty() || text == "/" || text == ".") return std::nullopt;
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::filesystem::path(".");
  // For "a//b" the last slash is at 2, which leaves "a/"; the loop below cuts that to "a".
  std::string_view parent = text.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // An entry directly under the root, such as "/b", has nothing before its slash.
  if (parent.empty()) return std::filesystem::path("/");
  return std::filesystem::path(std::string(parent));
}

std::optional<std::string> last_component_of(const std::filesystem::path& path) {
  const std::string_view text = trimmed(path.native());
  if (text.empty() || text == "/" || text == ".") return std::nullopt;
  const size_t slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  // ".." still has a parent as text, so "a/.." gives "a" above but no name here.
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::string display_path(const std::filesystem::path& path) { return support::to_utf8_lossy(path.native()); }

std::string write_name_of(const std::filesystem::path& target) {
  const std::optional<std::string> last = last_component_of(target);
  if (!last || !support::is_valid_utf8(*last)) return "ticket.md";
  return *last;
}

}  // namespace tarnwick::core::storage
