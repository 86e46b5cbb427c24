#include "core/yaml/subset.h"

#include <set>
#include <string>
#include <vector>

#include "core/yaml/lines.h"
#include "support/utf8.h"

namespace tarnwick::core::yaml {
namespace {

struct Scope {
  size_t indent;
  std::set<std::string, std::less<>> keys;
};

bool is_block_scalar_indicator(std::string_view content) {
  return content == "|" || content == ">" || content == "|-" || content == ">-" || content == "|+" || content == ">+";
}

}  // namespace

std::optional<Diagnostic> validate_subset(std::string_view text) {
  bool in_block_scalar = false;
  size_t block_indent = 0;
  std::vector<Scope> scopes;

  for (const Line& line : lines_with_endings(text)) {
    std::string_view bare = bare_line(line.text);
    std::string_view trimmed = support::trim(bare);
    size_t indent = bare.size() - support::trim_start(bare).size();

    if (in_block_scalar) {
      if (trimmed.empty()) continue;
      if (indent > block_indent) continue;
      in_block_scalar = false;
    }
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    if (bare.find('\t') != std::string_view::npos) {
      return Diagnostic::subset("a tab character is used for structure", line.number);
    }
    if (trimmed == "---" || trimmed == "..." || trimmed.starts_with("--- ")) {
      return Diagnostic::subset("more than one YAML document in a single block", line.number);
    }
    if (trimmed == "-") continue;
    std::string_view content = trimmed.starts_with("- ") ? trimmed.substr(2) : trimmed;

    if (!content.starts_with('"') && !content.starts_with('\'')) {
      size_t colon = content.find(':');
      bool is_key = colon != std::string_view::npos && (colon + 1 == content.size() || content[colon + 1] == ' ');
      if (is_key) {
        std::string_view key = support::trim_end(content.substr(0, colon));
        std::string_view value = support::trim(content.substr(colon + 1));
        if (key == "<<") return Diagnostic::subset("a merge key", line.number);
        while (!scopes.empty() && scopes.back().indent > indent) scopes.pop_back();
        if (trimmed.starts_with("- ") || scopes.empty() || scopes.back().indent != indent) {
          scopes.push_back(Scope{indent, {}});
        }
        if (!scopes.back().keys.emplace(key).second) {
          return Diagnostic::subset("a duplicate key: " + std::string(key), line.number);
        }
        if (value.empty()) continue;
        content = value;
      }
    }

    if (content.starts_with('!')) return Diagnostic::subset("an explicit YAML tag", line.number);
    if (content.starts_with('&')) return Diagnostic::subset("a YAML anchor", line.number);
    if (content.starts_with('*')) return Diagnostic::subset("a YAML alias", line.number);
    if (is_block_scalar_indicator(content)) {
      in_block_scalar = true;
      block_indent = indent;
    }
  }
  return std::nullopt;
}

}  // namespace tarnwick::core::yaml
