/*
 * Pins the text form of the ticket vocabularies: the words, their JSON, and the refusals given for
 * other input. Words are checked by passing the values of kAll through word() and parse(). Writing
 * is checked by comparing dumped JSON as text, so member order and left-out members count. Reading
 * goes through the *_from_json functions, where refusal_of turns a read's outcome into one string
 * to compare. The tests share no state and may run in any order.
 */
#include "core/ticket/vocabulary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarnwick::core::ticket {
namespace {

using support::Json;

// The round trip alone would still pass if word() and parse() agreed on a wrong spelling, so the
// literal lists fix spelling and order as well. Property has no allowed_words(), so only its round
// trip is checked here.
TEST(VocabularyTest, WordsRoundTripInDeclarationOrder) {
  std::vector<std::string> words;
  for (Status s : Status::kAll) {
    words.emplace_back(s.word());
    EXPECT_EQ(Status::parse(s.word()), s);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"backlog", "todo", "in_progress", "in_review", "done", "canceled"}));
  EXPECT_EQ(Status::allowed_words(), "backlog, todo, in_progress, in_review, done, canceled");
  EXPECT_EQ(Priority::allowed_words(), "urgent, p1, p2, p3, p4, none");
  EXPECT_EQ(ActorType::allowed_words(), "human, agent, unknown");
  for (Priority p : Priority::kAll) EXPECT_EQ(Priority::parse(p.word()), p);
  for (Property p : Property::kAll) EXPECT_EQ(Property::parse(p.word()), p);
  for (ActorType t : ActorType::kAll) EXPECT_EQ(ActorType::parse(t.word()), t);
  EXPECT_EQ(Status::parse("canceled"), Status::kCanceled);
}

TEST(VocabularyTest, ParseIsExactAndCaseSensitive) {
  for (std::string_view text : {"cancelled", "Todo", "TODO", "todo ", " todo", "", "in-progress"}) {
    EXPECT_FALSE(Status::parse(text).has_value()) << text;
  }
  for (std::string_view text : {"P1", "p5", "None", "urgent\n"}) EXPECT_FALSE(Priority::parse(text)) << text;
  for (std::string_view text : {"Type", "due ", "estimates"}) EXPECT_FALSE(Property::parse(text)) << text;
  for (std::string_view text : {"Human", "bot", ""}) EXPECT_FALSE(ActorType::parse(text)) << text;
}

TEST(VocabularyTest, ActorJsonLeavesAbsentMembersOut) {
  EXPECT_EQ(support::dump_json(to_json(Actor::local())), R"({"type":"human","id":"local"})");
  EXPECT_EQ(support::dump_json(to_json(Actor::agent(std::nullopt, "Scout"))), R"({"type":"agent","name":"Scout"})");
  // An empty name is still a present one: it is written as "name":"", while the nullopt id above
  // leaves its key out.
  EXPECT_EQ(support::dump_json(to_json(Actor::agent("a-1", ""))), R"({"type":"agent","id":"a-1","name":""})");
  EXPECT_EQ(support::dump_json(to_json(Actor::unknown())), R"({"type":"unknown"})");
  EXPECT_EQ(support::dump_json(to_json(Status(Status::kInReview))), R"("in_review")");
  EXPECT_EQ(support::dump_json(to_json(Priority(Priority::kP3))), R"("p3")");
}

TEST(VocabularyTest, ReadsVocabularyWordsFromJson) {
  auto status = status_from_json(Json("in_progress"));
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, Status::kInProgress);
  auto priority = priority_from_json(Json("urgent"));
  ASSERT_TRUE(priority.ok());
  EXPECT_EQ(*priority, Priority::kUrgent);
  auto type = actor_type_from_json(Json("agent"));
  ASSERT_TRUE(type.ok());
  EXPECT_EQ(*type, ActorType::kAgent);
}

// The refusal_of text of a reading, or "ok".
template <typename T>
std::string refusal_of(const support::JsonRead<T>& read) {
  // error() is asked only of a failed read, so a value accepted by mistake shows up as "ok" in the
  // mismatch.
  return read.ok() ? "ok" : read.error().message();
}

TEST(VocabularyTest, RefusesOtherJsonWithTheReadersTexts) {
  EXPECT_EQ(refusal_of(status_from_json(Json("Todo"))),
            "unknown variant `Todo`, expected one of `backlog`, `todo`, `in_progress`, `in_review`, `done`, "
            "`canceled`");
  EXPECT_EQ(refusal_of(priority_from_json(Json("P1"))),
            "unknown variant `P1`, expected one of `urgent`, `p1`, `p2`, `p3`, `p4`, `none`");
  EXPECT_EQ(refusal_of(actor_type_from_json(Json("bot"))),
            "unknown variant `bot`, expected one of `human`, `agent`, `unknown`");
  // A number is refused for its JSON type, so the text lists no words.
  EXPECT_EQ(refusal_of(status_from_json(Json(3))), "invalid type: integer `3`, expected string or map");
}

struct ActorCase {
  std::string json;
  std::optional<Actor> actor;  // nothing: refused with `message`
  std::string message;
};

// A null id reads the same as an absent one. Byte order also settles the "role" case: "role" sorts
// before "type", so it is met first.
TEST(VocabularyTest, ReadsActorObjects) {
  const std::vector<ActorCase> cases = {
      {R"({"type":"human","id":"local"})", Actor::local(), ""},
      {R"({"type":"agent","id":"a","name":"Scout"})", Actor::agent("a", "Scout"), ""},
      {R"({"type":"unknown"})", Actor::unknown(), ""},
      {R"({"type":"agent","id":null})", Actor::agent(std::nullopt, std::nullopt), ""},
      {R"({"id":"a"})", std::nullopt, "missing field `type`"},
      {R"({})", std::nullopt, "missing field `type`"},
      {R"({"type":"human","role":"x"})", std::nullopt, "unknown field `role`, expected one of `type`, `id`, `name`"},
      // Keys are read in byte order, so the unknown key "aa" is found before the bad type.
      {R"({"type":"robot","aa":1})", std::nullopt, "unknown field `aa`, expected one of `type`, `id`, `name`"},
      {R"({"type":"robot"})", std::nullopt, "unknown variant `robot`, expected one of `human`, `agent`, `unknown`"},
      {R"({"type":"human","id":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
      {R"("human")", std::nullopt, "invalid type: string \"human\", expected struct Actor"},
  };
  for (const ActorCase& c : cases) {
    SCOPED_TRACE(c.json);
    auto value = support::parse_json(c.json);
    // Text that is not JSON would never reach the reader under test. A failed ASSERT ends the
    // whole test, so the cases after it do not run.
    ASSERT_TRUE(value.has_value());
    support::JsonRead<Actor> actor = actor_from_json(*value);
    if (c.actor) {
      ASSERT_TRUE(actor.ok()) << actor.error().message();
      EXPECT_EQ(*actor, *c.actor);
    } else {
      EXPECT_EQ(refusal_of(actor), c.message);
    }
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
