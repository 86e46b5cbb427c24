#include "registry/registry_file.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/model/requests.h"
#include "registry/name_order.h"
#include "support/utf8.h"

namespace tarnwick::registry {
namespace {

using support::Json;
using support::JsonRead;
using support::JsonReadError;

// nlohmann's "[json.exception.parse_error.101] parse error at line 3,
// column 1: syntax error ..." as "syntax error ... at line 3 column 1", and
// "[json.exception.out_of_range.406] number overflow ..." without its tag.
// The text may quote bytes of the file, which need not be UTF-8.
std::string describe_syntax_error(const std::string& what) {
  std::string text = support::to_utf8_lossy(what);
  if (text.starts_with("[json.exception.")) {
    if (const size_t tag_end = text.find("] "); tag_end != std::string::npos) text.erase(0, tag_end + 2);
  }
  static constexpr std::string_view kAt = "parse error at line ";
  if (!text.starts_with(kAt)) return text;
  const size_t comma = text.find(", column ");
  const size_t colon = text.find(": ");
  if (comma == std::string::npos || colon == std::string::npos || colon < comma) return text;
  const std::string line = text.substr(kAt.size(), comma - kAt.size());
  const std::string column = text.substr(comma + 9, colon - comma - 9);
  return text.substr(colon + 2) + " at line " + line + " column " + column;
}

}  // namespace

Result<std::string> render_registry(const Entries& entries) {
  try {
    support::OrderedJson array = support::OrderedJson::array();
    for (const auto& entry : entries) array.push_back(core::model::to_json(entry));
    return support::dump_json(array, 2);
  } catch (const std::exception& e) {
    return AppError(ErrorCode::kInternal, std::string("Serializing project registry failed: ") + e.what(),
                    /*recoverable=*/false);
  }
}

JsonRead<Entries> parse_registry(std::string_view bytes) {
  core::model::RepeatedEntryFieldFinder finder;
  Json root;
  try {
    root = Json::parse(
        bytes.begin(), bytes.end(),
        [&finder](int /*depth*/, nlohmann::detail::parse_event_t event, Json& parsed) {
          return finder.on_event(event, parsed);
        },
        /*allow_exceptions=*/true);
  } catch (const Json::exception& e) {
    return JsonReadError(describe_syntax_error(e.what()));
  }
  if (finder.repeated()) return JsonReadError::duplicate_field(*finder.repeated());
  if (!root.is_array()) return JsonReadError::invalid_type(root, "a sequence");

  Entries with_order;
  Entries without_order;
  for (const Json& element : root) {
    const bool has_order = element.is_object() && element.contains("order");
    auto entry = core::model::read_project_reference(element);
    if (!entry.ok()) return std::move(entry).error();
    (has_order ? with_order : without_order).push_back(std::move(entry).value());
  }
  std::stable_sort(with_order.begin(), with_order.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  std::stable_sort(without_order.begin(), without_order.end(),
                   [](const auto& a, const auto& b) { return as_drawn(a.name, b.name) < 0; });
  Entries entries = std::move(with_order);
  for (auto& entry : without_order) entries.push_back(std::move(entry));
  for (auto& entry : entries) entry.reachable = true;
  renumber(entries);
  return entries;
}

void renumber(Entries& entries) {
  for (size_t i = 0; i < entries.size(); ++i) entries[i].order = static_cast<uint32_t>(i);
}

}  // namespace tarnwick::registry
