/*
 * Finds a key in a text as a whole token by checking the characters on both sides of each match.
 */
#include "core/references/key_mention.h"

#include <cstddef>

namespace tarnwick::core::references {
namespace {

bool glues(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool mentions_key(std::string_view text, std::string_view key) {
  // find matches an empty key anywhere and end would equal at, so the loop might never advance.
  if (key.empty()) return false;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(key, from);
    if (at == std::string_view::npos) return false;
    const size_t end = at + key.size();
    const bool glued_before = at > 0 && glues(text[at - 1]);
    const bool glued_after = end < text.size() && glues(text[end]);
    if (!glued_before && !glued_after) return true;
    from = end;
  }
}

}  // namespace tarnwick::core::references
