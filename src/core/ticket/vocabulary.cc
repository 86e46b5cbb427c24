/*
 * Translates the fixed vocabularies of a ticket to and from their words, and reads and writes
 * statuses, priorities and actors as JSON. Each vocabulary has one word table: parsing finds a
 * word's index and takes the entry of kAll at that index, while word() indexes the table with the
 * stored value. The tables, kAll and the stored values must therefore keep the same order, or a
 * word would be read as one value and written as another.
 */
#include "core/ticket/vocabulary.h"

#include <span>
#include <string>

namespace tarnwick::core::ticket {
namespace {

using support::Json;
using support::OrderedJson;

constexpr std::array<std::string_view, 6> kStatusWords = {"backlog",   "todo", "in_progress",
                                                          "in_review", "done", "canceled"};
// allowed_words() lists the words in table order, so a change here also changes that text.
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

// Taking a span lets this one function serve tables of different lengths.
std::string comma_joined(std::span<const std::string_view> words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += words[i];
  }
  return out;
}

// The value whose word equals text exactly, or nothing.
template <typename Vocabulary, size_t N>
std::optional<Vocabulary> from_word(const std::array<std::string_view, N>& words, std::string_view text) {
  std::optional<size_t> index = index_of(words, text);
  if (!index) return std::nullopt;
  // The index is not checked against kAll, so kAll needs at least as many entries as the word
  // table.
  return Vocabulary(Vocabulary::kAll[*index]);
}

// Maps an index to a value as from_word does, but leaves the search to read_word, which works on a
// JSON value and supplies the error.
template <typename Vocabulary, size_t N>
support::JsonRead<Vocabulary> word_from_json(const Json& value, const std::array<std::string_view, N>& words) {
  support::JsonRead<size_t> index = support::read_word(value, words);
  // index holds a number and the caller expects a Vocabulary, so the error is moved out and
  // returned instead of index itself.
  if (!index.ok()) return std::move(index).error();
  return Vocabulary(Vocabulary::kAll[*index]);
}

// Gives bind_field a reader whose result fits an actor's optional id and name.
support::JsonRead<std::optional<std::string>> optional_string(const Json& value) {
  return support::read_nullable(value, support::read_string);
}

}  // namespace

std::optional<Status> Status::parse(std::string_view text) { return from_word<Status>(kStatusWords, text); }
std::string_view Status::word() const { return kStatusWords[value_]; }
const std::string& Status::allowed_words() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The language runs this initialisation once, even if several threads arrive together.
  static const std::string words = comma_joined(kStatusWords);
  return words;
}

std::optional<Priority> Priority::parse(std::string_view text) { return from_word<Priority>(kPriorityWords, text); }
std::string_view Priority::word() const { return kPriorityWords[value_]; }
const std::string& Priority::allowed_words() {
  static const std::string words = comma_joined(kPriorityWords);
  return words;
}

std::optional<Property> Property::parse(std::string_view text) { return from_word<Property>(kPropertyWords, text); }
std::string_view Property::word() const { return kPropertyWords[value_]; }

std::optional<ActorType> ActorType::parse(std::string_view text) { return from_word<ActorType>(kActorTypeWords, text); }
std::string_view ActorType::word() const { return kActorTypeWords[value_]; }
const std::string& ActorType::allowed_words() {
  static const std::string words = comma_joined(kActorTypeWords);
  return words;
}

OrderedJson to_json(Status status) { return std::string(status.word()); }
OrderedJson to_json(Priority priority) { return std::string(priority.word()); }
OrderedJson to_json(ActorType type) { return std::string(type.word()); }

// The type is written in every case, id and name only when set, so an unknown actor with neither
// becomes {"type":"unknown"}.
OrderedJson to_json(const Actor& actor) {
  OrderedJson out = OrderedJson::object();
  out["type"] = std::string(actor.type.word());
  if (actor.id) out["id"] = *actor.id;
  if (actor.name) out["name"] = *actor.name;
  return out;
}

support::JsonRead<Status> status_from_json(const Json& value) { return word_from_json<Status>(value, kStatusWords); }

support::JsonRead<Priority> priority_from_json(const Json& value) {
  return word_from_json<Priority>(value, kPriorityWords);
}

support::JsonRead<ActorType> actor_type_from_json(const Json& value) {
  return word_from_json<ActorType>(value, kActorTypeWords);
}

support::JsonRead<Actor> actor_from_json(const Json& value) {
  Actor actor;
  // Each entry ties a JSON key to a member of the local actor and to the reader for it.
  // read_record fills actor through these entries, so actor has to be declared before them and
  // must outlive them. Only type is marked as required.
  const std::array fields = {
      support::bind_field("type", support::Presence::kRequired, actor.type, actor_type_from_json),
      support::bind_field("id", support::Presence::kDefaulted, actor.id, optional_string),
      support::bind_field("name", support::Presence::kDefaulted, actor.name, optional_string),
  };
  support::JsonRead<void> read = support::read_record(value, {.name = "Actor"}, fields);
  // A failure returns the error alone; whatever was already read into actor is dropped with it.
  if (!read.ok()) return std::move(read).error();
  return actor;
}

}  // namespace tarnwick::core::ticket
