// Feeds archive entry paths and link targets to the entry rules: the first
// line is the root entry's path, then each pair of lines is an entry's path
// and its link target (a leading "h" on the target line makes it a hard
// link, "s" a symbolic one, anything else no link).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bundle_replace/entry_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  tarnwick::bundle_replace::EntryRules rules;
  for (size_t i = 0; i < lines.size(); i += 2) {
    const std::string_view target = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
    using tarnwick::bundle_replace::LinkKind;
    LinkKind kind = LinkKind::kNone;
    if (!target.empty() && target[0] == 'h') kind = LinkKind::kHard;
    if (!target.empty() && target[0] == 's') kind = LinkKind::kSymbolic;
    const auto refusal = rules.refusal(lines[i], kind, target.empty() ? target : target.substr(1));
    if (!refusal) {
      // An accepted entry is made of plain names under the root.
      const auto names = tarnwick::bundle_replace::names_of(lines[i]);
      if (names.empty() || names.front() != *rules.root()) __builtin_trap();
      for (const auto& name : names) {
        if (name == "." || name == ".." || name.empty()) __builtin_trap();
      }
    }
  }
  return 0;
}
