// Project files come from people, scripts and agents. Whatever the text, a
// parse must not crash; a text that reads must give itself back; and a
// settings edit that succeeds must leave a file that reads to the same
// Project the document holds, with every block it did not touch unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/project_document.h"
#include "support/utf8.h"

namespace {

using tarnwick::core::project::EstimateSystem;
using tarnwick::core::project::ProjectDocument;
using tarnwick::core::ticket::Property;

constexpr uint8_t kEdits = 12;

void fail(int choice, const char* what, std::string_view text) {
  std::fprintf(stderr, "edit %d: %s\n--- text before the edit ---\n%.*s\n", choice, what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

// One of kEdits edits.
tarnwick::core::error::Checked<std::string> edit(ProjectDocument& document, uint8_t choice) {
  const auto& labels = document.project().labels;
  const auto& types = document.project().properties.type.values;
  switch (choice) {
    case 0:
      return document.set_name("Renamed: twice");
    case 1:
      return document.set_theme("clay");
    case 2:
      return document.add_label("fuzz", "Fuzz", "blue");
    case 3:
      if (labels.empty()) return document.add_label("a", "A", "red");
      return document.update_label(labels.begin()->first, "Changed", std::nullopt);
    case 4:
      if (labels.empty()) return document.remove_label("none");
      return document.remove_label(labels.rbegin()->first);
    case 5:
      return document.set_property_enabled(Property::kType, true);
    case 6:
      return document.set_property_enabled(Property::kEstimate, true);
    case 7:
      return document.set_estimate_conversion(7.5, 4);
    case 8:
      return document.set_tshirt_scale({"s", "m"});
    case 9:
      return document.set_attention_days(3);
    case 10:
      if (types.empty()) return document.add_type_value("bug", "Bug", "red");
      return document.remove_type_value(types.begin()->first);
    default:
      return document.set_estimate_system(EstimateSystem::kDuration);
  }
}

// The top-level key each edit rewrites; every other block keeps its bytes.
std::string_view touched_key(uint8_t choice) {
  if (choice == 0) return "name";
  if (choice == 1) return "theme";
  if (choice <= 4) return "labels";
  return "properties";
}

std::vector<tarnwick::core::yaml::Block> untouched(const tarnwick::core::yaml::Mapping& mapping, std::string_view key) {
  std::vector<tarnwick::core::yaml::Block> out;
  for (const auto& block : mapping.blocks()) {
    if (!block.key || *block.key != key) out.push_back(block);
  }
  return out;
}

// Equal blocks, except that a block which ended the file without a line feed
// may have gained one when a new block was put after it.
bool same_blocks(const std::vector<tarnwick::core::yaml::Block>& was,
                 const std::vector<tarnwick::core::yaml::Block>& now) {
  if (was.size() != now.size()) return false;
  for (size_t i = 0; i < was.size(); ++i) {
    if (was[i].key != now[i].key) return false;
    if (was[i].text != now[i].text && was[i].text + "\n" != now[i].text) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Project files are checked to be UTF-8 before they are parsed.
  if (!tarnwick::support::is_valid_utf8(text)) return 0;
  auto parsed = ProjectDocument::parse(text);
  if (!parsed.ok()) return 0;
  ProjectDocument document = std::move(parsed).value();
  if (document.text() != text) fail(-1, "the document does not give its text back", text);

  for (uint8_t choice = 0; choice < kEdits; ++choice) {
    ProjectDocument copy = document;
    auto edited = edit(copy, choice);
    if (!edited.ok()) {
      if (copy.text() != document.text() || !(copy.project() == document.project())) {
        fail(choice, "a refused edit changed the document", text);
      }
      continue;
    }
    if (!same_blocks(untouched(document.mapping(), touched_key(choice)),
                     untouched(copy.mapping(), touched_key(choice)))) {
      fail(choice, "an edit changed a block it does not own", text);
    }
    if (*edited != copy.text()) fail(choice, "an edit answered another text than its document's", text);
    auto reread = ProjectDocument::parse(*edited);
    if (!reread.ok())
      fail(choice, ("an edit wrote a file that does not read: " + reread.diagnostic().message).c_str(), text);
    if (!(reread->project() == copy.project())) fail(choice, "an edit's file reads to another Project", text);
  }
  return 0;
}
