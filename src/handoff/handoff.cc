#include "handoff/handoff.h"

#include <string>

#include "support/utf8.h"

namespace tarnwick::handoff {

Status hand_to_macos(bool accepted, std::string_view verb, const std::filesystem::path& path) {
  if (accepted) return {};
  // The last component as a file manager names it: trailing separators do
  // not count, and a path that ends in ".." names no file.
  std::string_view text = path.native();
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  std::string name = std::filesystem::path(text).filename().native();
  if (name == ".." || !support::is_valid_utf8(name)) name.clear();
  return AppError(ErrorCode::kIo, "macOS would not " + std::string(verb) + " " + name + ".")
      .with_context("path", support::to_utf8_lossy(path.native()));
}

}  // namespace tarnwick::handoff
