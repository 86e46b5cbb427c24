// The closed vocabularies of a ticket (status, priority, optional property,
// actor type) and the Actor who makes a change.
//
// Each vocabulary is written, in files and in JSON alike, as its word: lower
// case with underscores, exactly as listed here, in declaration order.
// parse() compares exactly: no trimming, no case folding. All values are plain
// data; any thread may use them.
#ifndef TARNWICK_CORE_TICKET_VOCABULARY_H_
#define TARNWICK_CORE_TICKET_VOCABULARY_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/json_reader.h"

namespace tarnwick::core::ticket {

// Where a ticket stands in its workflow. "canceled" has one l, unlike the
// error code "cancelled".
class Status {
 public:
  enum Value : uint8_t { kBacklog, kTodo, kInProgress, kInReview, kDone, kCanceled };
  static constexpr std::array<Value, 6> kAll = {kBacklog, kTodo, kInProgress, kInReview, kDone, kCanceled};

  constexpr Status(Value value) : value_(value) {}     // NOLINT: a Status is its value
  constexpr operator Value() const { return value_; }  // NOLINT: lets switch see the cases

  // The Status whose word equals text exactly, or nothing.
  static std::optional<Status> parse(std::string_view text);
  // "backlog", "todo", "in_progress", "in_review", "done", "canceled".
  std::string_view word() const;
  // The six words in order: "backlog, todo, in_progress, in_review, done, canceled".
  static const std::string& allowed_words();

 private:
  Value value_;
};

class Priority {
 public:
  enum Value : uint8_t { kUrgent, kP1, kP2, kP3, kP4, kNone };
  static constexpr std::array<Value, 6> kAll = {kUrgent, kP1, kP2, kP3, kP4, kNone};

  constexpr Priority(Value value) : value_(value) {}   // NOLINT
  constexpr operator Value() const { return value_; }  // NOLINT

  static std::optional<Priority> parse(std::string_view text);
  // "urgent", "p1", "p2", "p3", "p4", "none".
  std::string_view word() const;
  // "urgent, p1, p2, p3, p4, none".
  static const std::string& allowed_words();

 private:
  Value value_;
};

// The optional ticket properties a project may switch on.
class Property {
 public:
  enum Value : uint8_t { kType, kDue, kStart, kEstimate };
  static constexpr std::array<Value, 4> kAll = {kType, kDue, kStart, kEstimate};

  constexpr Property(Value value) : value_(value) {}   // NOLINT
  constexpr operator Value() const { return value_; }  // NOLINT

  static std::optional<Property> parse(std::string_view text);
  // "type", "due", "start", "estimate".
  std::string_view word() const;

 private:
  Value value_;
};

class ActorType {
 public:
  enum Value : uint8_t { kHuman, kAgent, kUnknown };
  static constexpr std::array<Value, 3> kAll = {kHuman, kAgent, kUnknown};

  constexpr ActorType(Value value) : value_(value) {}  // NOLINT
  constexpr operator Value() const { return value_; }  // NOLINT

  static std::optional<ActorType> parse(std::string_view text);
  // "human", "agent", "unknown".
  std::string_view word() const;
  // "human, agent, unknown".
  static const std::string& allowed_words();

 private:
  Value value_;
};

// Who acted. An actor is only ever what a file or a request states: nothing
// infers one. The desktop application acts as the human with id "local".
struct Actor {
  ActorType type = ActorType::kUnknown;
  std::optional<std::string> id;
  std::optional<std::string> name;

  static constexpr std::string_view kLocalId = "local";

  static Actor human(std::optional<std::string> id = std::nullopt, std::optional<std::string> name = std::nullopt) {
    return {ActorType::kHuman, std::move(id), std::move(name)};
  }
  // The human actor "local" of the desktop application.
  static Actor local() { return human(std::string(kLocalId)); }
  // An agent, its id and name kept exactly as given.
  static Actor agent(std::optional<std::string> id, std::optional<std::string> name) {
    return {ActorType::kAgent, std::move(id), std::move(name)};
  }
  static Actor unknown() { return {ActorType::kUnknown, std::nullopt, std::nullopt}; }

  friend bool operator==(const Actor&, const Actor&) = default;
};

// JSON forms. Writing: the word as a string; an Actor as {"type", "id",
// "name"} with absent members left out.
support::OrderedJson to_json(Status status);
support::OrderedJson to_json(Priority priority);
support::OrderedJson to_json(ActorType type);
support::OrderedJson to_json(const Actor& actor);

// Reading, for the edit and creation requests, with the shared JSON reader
// and its refusal texts: a vocabulary word must be one of the words exactly
// ("unknown variant `Todo`, expected one of `backlog`, `todo`, ..."); an
// Actor is an object with `type` (required: "missing field `type`") and
// optional string `id` and `name`, any other key refused ("unknown field
// `role`, expected one of `type`, `id`, `name`"). Object members are taken
// in ascending byte order, so the first offending key in that order is the
// one named. A key given twice is for the JSON parser to catch: a parsed
// value holds one member per key.
support::JsonRead<Status> status_from_json(const support::Json& value);
support::JsonRead<Priority> priority_from_json(const support::Json& value);
support::JsonRead<ActorType> actor_type_from_json(const support::Json& value);
support::JsonRead<Actor> actor_from_json(const support::Json& value);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_VOCABULARY_H_
