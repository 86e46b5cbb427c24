/*
 * Sends argument lists through the real option parser and then through author, so the rows cover
 * the two steps together. One table pairs accepted lists with the actor they give; the other pairs
 * refused lists with the exact message and the parse-failed code. The rows share no state, so
 * their order does not matter.
 */
#include "cli/author.h"

#include <gtest/gtest.h>

#include "testing/matchers.h"

namespace tarnwick::cli {
namespace {

using core::ticket::Actor;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;

constexpr std::string_view kAgentOptions[] = {"agent-id", "agent-name"};

// A parser error is returned as if author had made it, so the refusal table can hold a repeated
// option whichever of the two steps notices it.
Result<Actor> author_of(std::vector<std::string> args) {
  Result<Options> options = Options::parse(args, kAgentOptions, {});
  if (!options.ok()) return options.error();
  return author(*options);
}

TEST(Author, ActorFromTheAgentOptions) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Actor actor;
  };
  const Case cases[] = {
      {"no options: the local human", {}, Actor::human("local")},
      {"id alone", {"--agent-id", "codex-7"}, Actor::agent("codex-7", std::nullopt)},
      {"id and name", {"--agent-id=bot", "--agent-name", "Review Bot"}, Actor::agent("bot", "Review Bot")},
      {"blanks around the id are kept", {"--agent-id", "  bot \t"}, Actor::agent("  bot \t", std::nullopt)},
      {"blanks around the name are kept", {"--agent-id", "bot", "--agent-name", " B "}, Actor::agent("bot", " B ")},
      {"a carriage return is not a line feed", {"--agent-id", "a\rb"}, Actor::agent("a\rb", std::nullopt)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Actor> actor = author_of(c.args);
    // Ends the whole test at the first refused row, since the next line dereferences the result.
    ASSERT_TRUE(actor.ok()) << actor.error().debug();
    EXPECT_EQ(*actor, c.actor);
  }
}

TEST(Author, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The row with both texts blank fixes the order of the checks: the id is reported first. "bot\n"
  // is refused because the line feed is looked for in the untrimmed text; trimming first would
  // have let it through.
  const Case cases[] = {
      {{"--agent-id", ""}, "--agent-id is a single non-empty line"},
      {{"--agent-id", "   "}, "--agent-id is a single non-empty line"},
      {{"--agent-id", "\xe2\x80\x83\xc2\xa0"}, "--agent-id is a single non-empty line"},  // em space, no-break space
      {{"--agent-id", "two\nlines"}, "--agent-id is a single non-empty line"},
      {{"--agent-id", "bot\n"}, "--agent-id is a single non-empty line"},
      {{"--agent-id", "bot", "--agent-name", " "}, "--agent-name is a single non-empty line"},
      {{"--agent-id", "bot", "--agent-name", "A\nB"}, "--agent-name is a single non-empty line"},
      {{"--agent-id", " ", "--agent-name", " "}, "--agent-id is a single non-empty line"},
      {{"--agent-name", "Bot"}, "--agent-name needs --agent-id"},
      {{"--agent-id", "a", "--agent-id", "b"}, "--agent-id was given more than once"},
      {{"--agent-id", "a", "--agent-name", "x", "--agent-name", "y"}, "--agent-name was given more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Result<Actor> actor = author_of(c.args);
    EXPECT_THAT(actor, HasMessage(c.message));
    EXPECT_THAT(actor, HasCode(ErrorCode::kParseFailed));
  }
}

}  // namespace
}  // namespace tarnwick::cli
