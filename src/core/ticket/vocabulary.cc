#include "core/ticket/vocabulary.h"

#include <span>
#include <string>

namespace tarnwick::core::ticket {
namespace {

using support::Json;
using support::OrderedJson;

constexpr std::array<std::string_view, 6> kStatusWords = {"backlog",   "todo", "in_progress",
                                                          "in_review", "done", "canceled"};
constexpr std::array<std::string_view, 6> kPriorityWords = {"urgent", "p1", "p2", "p3", "p4", "none"};
constexpr std::array<std::string_view, 4> kPropertyWords = {"type", "due", "start", "estimate"};
constexpr std::array<std::string_view, 3> kActorTypeWords = {"human", "agent", "unknown"};

template <size_t N>
std::optional<size_t> index_of(const std::array<std::string_view, N>& words, std::string_view text) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == text) return i;
  }
  return std::nullopt;
}

std::string comma_joined(std::span<const std::string_view> words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += words[i];
  }
  return out;
}

// "one of `a`, `b`, `c`" as the JSON reader names the expected words.
std::string expected_variants(std::span<const std::string_view> words) {
  std::string out;
  if (words.size() == 1) return "`" + std::string(words[0]) + "`";
  if (words.size() == 2) return "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
  out = "one of ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += words[i];
    out += "`";
  }
  return out;
}

AppError invalid_type(const Json& value, std::string_view wanted) {
  return AppError::parse_failed("invalid type: " + std::string(support::json_type_name(value)) + ", expected " +
                                std::string(wanted));
}

template <typename Vocabulary, size_t N>
Result<Vocabulary> variant_from_json(const Json& value, const std::array<std::string_view, N>& words,
                                     std::string_view enum_name) {
  if (!value.is_string()) return invalid_type(value, std::string("enum ") + std::string(enum_name));
  const auto& text = value.get_ref<const std::string&>();
  std::optional<size_t> index = index_of(words, text);
  if (!index) {
    return AppError::parse_failed("unknown variant `" + text + "`, expected " + expected_variants(words));
  }
  return Vocabulary(Vocabulary::kAll[*index]);
}

}  // namespace

std::optional<Status> Status::parse(std::string_view text) {
  auto index = index_of(kStatusWords, text);
  if (!index) return std::nullopt;
  return Status(kAll[*index]);
}
std::string_view Status::word() const { return kStatusWords[value_]; }
const std::string& Status::allowed_words() {
  static const std::string words = comma_joined(kStatusWords);
  return words;
}

std::optional<Priority> Priority::parse(std::string_view text) {
  auto index = index_of(kPriorityWords, text);
  if (!index) return std::nullopt;
  return Priority(kAll[*index]);
}
std::string_view Priority::word() const { return kPriorityWords[value_]; }
const std::string& Priority::allowed_words() {
  static const std::string words = comma_joined(kPriorityWords);
  return words;
}

std::optional<Property> Property::parse(std::string_view text) {
  auto index = index_of(kPropertyWords, text);
  if (!index) return std::nullopt;
  return Property(kAll[*index]);
}
std::string_view Property::word() const { return kPropertyWords[value_]; }

std::optional<ActorType> ActorType::parse(std::string_view text) {
  auto index = index_of(kActorTypeWords, text);
  if (!index) return std::nullopt;
  return ActorType(kAll[*index]);
}
std::string_view ActorType::word() const { return kActorTypeWords[value_]; }
const std::string& ActorType::allowed_words() {
  static const std::string words = comma_joined(kActorTypeWords);
  return words;
}

OrderedJson to_json(Status status) { return std::string(status.word()); }
OrderedJson to_json(Priority priority) { return std::string(priority.word()); }
OrderedJson to_json(ActorType type) { return std::string(type.word()); }

OrderedJson to_json(const Actor& actor) {
  OrderedJson out = OrderedJson::object();
  out["type"] = std::string(actor.type.word());
  if (actor.id) out["id"] = *actor.id;
  if (actor.name) out["name"] = *actor.name;
  return out;
}

Result<Status> status_from_json(const Json& value) { return variant_from_json<Status>(value, kStatusWords, "Status"); }

Result<Priority> priority_from_json(const Json& value) {
  return variant_from_json<Priority>(value, kPriorityWords, "Priority");
}

Result<ActorType> actor_type_from_json(const Json& value) {
  return variant_from_json<ActorType>(value, kActorTypeWords, "ActorType");
}

Result<Actor> actor_from_json(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct Actor");
  static constexpr std::array<std::string_view, 3> kKeys = {"type", "id", "name"};
  Actor actor;
  bool has_type = false;
  // nlohmann::json keeps members in ascending byte order: id, name, type.
  for (const auto& [key, member] : value.items()) {
    if (key == "type") {
      TW_ASSIGN_OR_RETURN(actor.type, actor_type_from_json(member));
      has_type = true;
    } else if (key == "id" || key == "name") {
      std::optional<std::string>& slot = key == "id" ? actor.id : actor.name;
      if (member.is_null()) {
        slot.reset();
      } else if (member.is_string()) {
        slot = member.get<std::string>();
      } else {
        return invalid_type(member, "a string");
      }
    } else {
      return AppError::parse_failed("unknown field `" + key + "`, expected " + expected_variants(kKeys));
    }
  }
  if (!has_type) return AppError::parse_failed("missing field `type`");
  return actor;
}

}  // namespace tarnwick::core::ticket
