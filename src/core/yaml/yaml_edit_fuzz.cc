// Fuzz target: edits of a Mapping. The first line of the input names a path
// (keys separated by "/") and a value; the rest is the text. Every edit must
// leave the blocks of other keys byte for byte as they were, and a refused
// edit must leave the whole Mapping unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/yaml/mapping.h"

namespace {

using tarnwick::core::yaml::Block;
using tarnwick::core::yaml::Leaf;
using tarnwick::core::yaml::Mapping;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> split_path(std::string_view spec) {
  std::vector<std::string> path;
  size_t start = 0;
  while (start <= spec.size() && path.size() < 4) {
    size_t slash = spec.find('/', start);
    std::string_view part =
        spec.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) path.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return path;
}

// Every block of `before` whose key is not `key` is in `after`, in order,
// with the same bytes.
void check_untouched(const Mapping& before, const Mapping& after, const std::string& key) {
  std::vector<const Block*> kept;
  for (const Block& b : after.blocks()) {
    if (b.key != key) kept.push_back(&b);
  }
  size_t j = 0;
  for (const Block& b : before.blocks()) {
    if (b.key == key) continue;
    check(j < kept.size() && kept[j]->key == b.key);
    // The one allowed change: a last line without a line feed gets one when
    // a key is appended after it.
    check(kept[j]->text == b.text || (b.text.back() != '\n' && kept[j]->text == b.text + "\n"));
    ++j;
  }
  check(j == kept.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  if (newline == std::string::npos) return 0;
  std::string_view head(input.data(), newline);
  const std::string text = input.substr(newline + 1);

  auto parsed = Mapping::parse(text);
  if (!parsed.ok()) return 0;
  const Mapping original = *parsed;

  size_t space = head.find(' ');
  std::vector<std::string> path = split_path(head.substr(0, space));
  std::string value = space == std::string_view::npos ? std::string() : std::string(head.substr(space + 1));
  // Also aim at the keys that are there.
  std::vector<std::vector<std::string>> paths = {path};
  for (const Block& b : original.blocks()) {
    if (!b.key) continue;
    std::vector<std::string> p = {*b.key};
    p.insert(p.end(), path.begin(), path.end());
    paths.push_back(p);
  }

  for (const auto& p : paths) {
    if (p.empty()) continue;
    const std::string& key = p.front();
    const std::vector<std::string> anchors = {value};

    Mapping set = original;
    auto status = set.set_path(p, anchors, Leaf::Scalar{value});
    if (status.ok()) {
      check_untouched(original, set, key);
      check(set.has_path(p) || p.size() > 1);
    } else {
      check(set == original);
    }

    Mapping list = original;
    if (list.set_path(p, {}, Leaf::List{{value, value}}).ok()) check_untouched(original, list, key);

    Mapping number = original;
    if (number.set_path_number(p, {}, static_cast<double>(value.size()) / 4).ok()) {
      check_untouched(original, number, key);
    }

    Mapping removed = original;
    status = removed.remove_path(p);
    if (status.ok()) {
      check_untouched(original, removed, key);
    } else {
      check(removed == original);
    }
    (void)original.has_path(p);
  }
  return 0;
}
