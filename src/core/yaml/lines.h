// The line model shared by the YAML subset check and the block editors: a
// text as numbered lines that keep their line feeds.
#ifndef TARNWICK_CORE_YAML_LINES_H_
#define TARNWICK_CORE_YAML_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core::yaml {

// One line of a text: its 1-based number and its bytes, line feed included
// (the last line may have none). The view points into the text handed to
// lines_with_endings and lives as long as that text.
struct Line {
  uint32_t number;
  std::string_view text;
};

// Only the line feed ends a line; a carriage return stays in the text. An
// empty text gives no lines, and a text ending with a line feed gives no
// empty last line.
std::vector<Line> lines_with_endings(std::string_view text);

// The line without its trailing carriage returns and line feeds.
std::string_view bare_line(std::string_view line);
// The number of leading space characters (spaces only, not tabs).
size_t leading_spaces(std::string_view line);
// Whether the line is blank or a comment: its trimmed form is empty or
// starts with "#".
bool is_blank_or_comment(std::string_view line);
// Adds a line feed to a non-empty text that does not end with one, so that
// a line written after it starts a line of its own.
void ensure_line_feed(std::string& text);

}  // namespace tarnwick::core::yaml

#endif  // TARNWICK_CORE_YAML_LINES_H_
