#include "cli/author.h"

#include "support/utf8.h"

namespace tarnwick::cli {

bool is_single_line(std::string_view text) {
  return !support::trim(text).empty() && text.find('\n') == std::string_view::npos;
}

}  // namespace tarnwick::cli
