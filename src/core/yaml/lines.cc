/*
 * Splits text into views that leave out no byte, so the lines joined give the text back, and
 * offers small tests and trims on single lines.
 */
#include "core/yaml/lines.h"

#include "support/utf8.h"

namespace tarnwick::core::yaml {

std::vector<Line> lines_with_endings(std::string_view text) {
  std::vector<Line> lines;
  uint32_t number = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The rest of the text is the last line when no line feed follows: "a\nb" gives [0, 2) and [2,
    // 3).
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(Line{number++, text.substr(start, next - start)});
    start = next;
  }
  return lines;
}

std::string_view bare_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

size_t leading_spaces(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool is_blank_or_comment(std::string_view line) {
  std::string_view trimmed = support::trim(line);
  return trimmed.empty() || trimmed.starts_with('#');
}

void ensure_line_feed(std::string& text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
}

}  // namespace tarnwick::core::yaml
