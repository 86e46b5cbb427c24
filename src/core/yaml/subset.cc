#include "core/yaml/subset.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/yaml/lines.h"
#include "support/each_line.h"
#include "support/utf8.h"

namespace tarnwick::core::yaml {
namespace {

// The keys of the open scopes (one per indentation on the way to the
// current line), as views into the text being checked. Every ticket read
// checks its front matter and each record header, whose scopes hold a handful
// of keys: those are kept in one list and compared one by one, with no node
// or copy per key. A scope that grows long (a project file with many labels)
// is looked up by hash instead.
class Scopes {
 public:
  Scopes() {
    scopes_.reserve(4);
    keys_.reserve(16);
  }

  bool empty() const { return scopes_.empty(); }
  size_t innermost_indent() const { return scopes_.back().indent; }
  void open(size_t indent) { scopes_.push_back(Scope{indent, keys_.size(), nullptr}); }
  void close_innermost() {
    keys_.resize(scopes_.back().first_key);
    scopes_.pop_back();
  }

  // Adds a key to the innermost scope; false when it is already there.
  bool add(std::string_view key) {
    Scope& scope = scopes_.back();
    if (scope.many) return scope.many->insert(key).second;
    for (size_t i = scope.first_key; i < keys_.size(); ++i) {
      if (keys_[i] == key) return false;
    }
    keys_.push_back(key);
    if (keys_.size() - scope.first_key > kFew) {
      scope.many = std::make_unique<std::unordered_set<std::string_view>>(keys_.begin() + scope.first_key, keys_.end());
    }
    return true;
  }

 private:
  static constexpr size_t kFew = 32;
  struct Scope {
    size_t indent;
    size_t first_key;  // its keys are keys_[first_key..], while it has no set
    std::unique_ptr<std::unordered_set<std::string_view>> many;
  };
  std::vector<Scope> scopes_;
  std::vector<std::string_view> keys_;
};

bool is_block_scalar_indicator(std::string_view content) {
  return content == "|" || content == ">" || content == "|-" || content == ">-" || content == "|+" || content == ">+";
}

}  // namespace

std::optional<Diagnostic> validate_subset(std::string_view text) {
  bool in_block_scalar = false;
  size_t block_indent = 0;
  Scopes scopes;

  // The refusal of one line, or nothing to go on to the next.
  const auto check = [&](const Line& line) -> std::optional<Diagnostic> {
    std::string_view bare = bare_line(line.text);
    std::string_view trimmed = support::trim(bare);
    size_t indent = bare.size() - support::trim_start(bare).size();

    if (in_block_scalar) {
      if (trimmed.empty()) return std::nullopt;
      if (indent > block_indent) return std::nullopt;
      in_block_scalar = false;
    }
    if (trimmed.empty() || trimmed.starts_with('#')) return std::nullopt;
    if (bare.find('\t') != std::string_view::npos) {
      return Diagnostic::subset("a tab character is used for structure", line.number);
    }
    if (trimmed == "---" || trimmed == "..." || trimmed.starts_with("--- ")) {
      return Diagnostic::subset("more than one YAML document in a single block", line.number);
    }
    if (trimmed == "-") return std::nullopt;
    std::string_view content = trimmed.starts_with("- ") ? trimmed.substr(2) : trimmed;

    if (!content.starts_with('"') && !content.starts_with('\'')) {
      size_t colon = content.find(':');
      bool is_key = colon != std::string_view::npos && (colon + 1 == content.size() || content[colon + 1] == ' ');
      if (is_key) {
        std::string_view key = support::trim_end(content.substr(0, colon));
        std::string_view value = support::trim(content.substr(colon + 1));
        if (key == "<<") return Diagnostic::subset("a merge key", line.number);
        while (!scopes.empty() && scopes.innermost_indent() > indent) scopes.close_innermost();
        if (trimmed.starts_with("- ") || scopes.empty() || scopes.innermost_indent() != indent) scopes.open(indent);
        if (!scopes.add(key)) {
          return Diagnostic::subset("a duplicate key: " + std::string(key), line.number);
        }
        if (value.empty()) return std::nullopt;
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
    return std::nullopt;
  };

  std::optional<Diagnostic> refused;
  uint32_t number = 0;
  support::for_each_line(text, [&](std::string_view line) {
    refused = check(Line{++number, line});
    return !refused;
  });
  return refused;
}

}  // namespace tarnwick::core::yaml
