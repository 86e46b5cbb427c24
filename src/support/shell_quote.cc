/*
 * Builds the quoted word one byte at a time, closing and reopening the quotes around each ' it
 * meets.
 */
#include "support/shell_quote.h"

#include "support/utf8.h"

namespace tarnwick::support {

std::string shell_quote(const std::filesystem::path& path) {
  const std::string text = to_utf8_lossy(path.native());
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace tarnwick::support
