/*
 * Decides whether keys, preset ids, slugs and label names are well formed. The yes-or-no checks
 * judge the text exactly as given, while the label name is trimmed first and handed back in that
 * form.
 */
#include "core/project/grammar.h"

#include "support/utf8.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::project {

namespace {
// ASCII ranges, independent of the locale; no byte of a multi-byte UTF-8 character matches.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool is_project_key(std::string_view text) {
  if (text.empty() || !is_upper(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!is_upper(c) && !is_digit(c)) return false;
  }
  return true;
}

bool is_theme_id(std::string_view text) { return !text.empty() && !support::contains_white_space(text); }

bool is_label_slug(std::string_view text) {
  if (text.empty() || !is_lower(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!is_lower(c) && !is_digit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

Checked<std::string> validated_label_name(std::string_view text) {
  std::string_view trimmed = support::trim(text);
  // Counted after trimming, in scalar values rather than bytes: 60 two-byte letters fill 120 bytes
  // and pass.
  size_t count = support::scalar_count(trimmed);
  if (count < 1 || count > 60 || trimmed.find('\n') != std::string_view::npos) {
    return Diagnostic::parse_failed(std::string(kLabelNameRule));
  }
  return std::string(trimmed);
}

}  // namespace tarnwick::core::project
