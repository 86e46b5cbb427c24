#include "registry/registry_file.h"

#include <algorithm>
#include <exception>
#include <set>
#include <span>
#include <string>

#include "registry/entry_reader.h"
#include "registry/name_order.h"
#include "support/utf8.h"

namespace tarnwick::registry {
namespace {

using support::Json;
using support::JsonRead;
using support::JsonReadError;

// What an object in the registry text stands for, as far as the check for
// keys given twice cares. Maps by slug may repeat a key (the last one wins,
// as for any JSON map); records may not repeat one of their own keys.
enum class Shape {
  kOther,
  kTop,  // the top-level array
  kEntry,
  kLabels,  // slug -> label
  kLabel,
  kProperties,
  kType,
  kTypeValues,  // slug -> label
  kDue,
  kStart,
  kEstimate,
};

constexpr std::string_view kEntryKeys[] = {"id",      "name",      "rootPath", "key",    "theme",
                                           "starred", "reachable", "order",    "labels", "properties"};
constexpr std::string_view kLabelKeys[] = {"name", "color"};
constexpr std::string_view kPropertiesKeys[] = {"type", "due", "start", "estimate"};
constexpr std::string_view kTypeKeys[] = {"enabled", "values"};
constexpr std::string_view kDueKeys[] = {"enabled", "attentionDays", "attention_days"};
constexpr std::string_view kStartKeys[] = {"enabled"};
constexpr std::string_view kEstimateKeys[] = {"enabled",       "system",      "values",       "hoursPerDay",
                                              "hours_per_day", "daysPerWeek", "days_per_week"};

std::span<const std::string_view> record_keys(Shape shape) {
  switch (shape) {
    case Shape::kEntry:
      return kEntryKeys;
    case Shape::kLabel:
      return kLabelKeys;
    case Shape::kProperties:
      return kPropertiesKeys;
    case Shape::kType:
      return kTypeKeys;
    case Shape::kDue:
      return kDueKeys;
    case Shape::kStart:
      return kStartKeys;
    case Shape::kEstimate:
      return kEstimateKeys;
    default:
      return {};
  }
}

// Watches the parser's events and notes the first record key given twice.
class DuplicateKeyFinder {
 public:
  bool on_event(nlohmann::detail::parse_event_t event, const Json& parsed) {
    using Event = nlohmann::detail::parse_event_t;
    switch (event) {
      case Event::object_start:
        frames_.push_back({/*object=*/true, child_shape(/*object=*/true), {}, {}});
        break;
      case Event::array_start:
        frames_.push_back({/*object=*/false, child_shape(/*object=*/false), {}, {}});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case Event::key:
        if (!frames_.empty() && parsed.is_string()) note_key(frames_.back(), parsed.get_ref<const std::string&>());
        break;
      case Event::value:
        break;
    }
    return true;
  }

  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  struct Frame {
    bool object;
    Shape shape;
    std::string last_key;
    std::set<std::string, std::less<>> seen;
  };

  // The shape of a value that starts now, from the frame it sits in.
  Shape child_shape(bool object) const {
    if (frames_.empty()) return object ? Shape::kOther : Shape::kTop;
    const Frame& parent = frames_.back();
    if (!object) return Shape::kOther;
    switch (parent.shape) {
      case Shape::kTop:
        return Shape::kEntry;
      case Shape::kEntry:
        if (parent.last_key == "labels") return Shape::kLabels;
        if (parent.last_key == "properties") return Shape::kProperties;
        return Shape::kOther;
      case Shape::kLabels:
      case Shape::kTypeValues:
        return Shape::kLabel;
      case Shape::kProperties:
        if (parent.last_key == "type") return Shape::kType;
        if (parent.last_key == "due") return Shape::kDue;
        if (parent.last_key == "start") return Shape::kStart;
        if (parent.last_key == "estimate") return Shape::kEstimate;
        return Shape::kOther;
      case Shape::kType:
        return parent.last_key == "values" ? Shape::kTypeValues : Shape::kOther;
      default:
        return Shape::kOther;
    }
  }

  void note_key(Frame& frame, const std::string& key) {
    frame.last_key = key;
    std::span<const std::string_view> keys = record_keys(frame.shape);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return;
    if (!frame.seen.insert(key).second && !duplicate_) duplicate_ = key;
  }

  std::vector<Frame> frames_;
  std::optional<std::string> duplicate_;
};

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
  DuplicateKeyFinder finder;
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
  if (finder.duplicate()) return JsonReadError::duplicate_field(*finder.duplicate());
  if (!root.is_array()) return JsonReadError::invalid_type(root, "a sequence");

  Entries with_order;
  Entries without_order;
  for (const Json& element : root) {
    const bool has_order = element.is_object() && element.contains("order");
    auto entry = read_registry_entry(element);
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
