/*
 * Tests Options in two steps: what parse stores or refuses, and what the accessors make of the
 * stored values. Most tests go through one small set of option names, declared below, rather than
 * a real command's lists. Parse cases compare the complete positionals and value map, so a stray
 * entry fails as well as a missing one. Error cases compare the full message, which makes the
 * wording and the sorted option list part of what is checked.
 */
#include "cli/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/matchers.h"

namespace tarnwick::cli {
namespace {

using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected option list in RefusesWithTheFirstError is written out from these two arrays, so a
// name added here must be added there.
constexpr std::string_view kValues[] = {"path", "title", "status", "label"};
constexpr std::string_view kFlags[] = {"archive", "clear-labels"};

// The arguments are gone once this returns; the result stays usable because Options holds its own
// copies of the texts.
Result<Options> parse(std::vector<std::string> args) { return Options::parse(args, kValues, kFlags); }

using Values = std::map<std::string, std::vector<std::string>, std::less<>>;

// `name` only labels the case in a failure trace.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> positionals;
  Values values;
};

// The "--title --status done" case shows the rule for values: "--status" becomes the title
// although it is a known option, which leaves "done" as a positional. Both ways of giving a value
// add to the same list, so "--label b --label=a --label c" keeps the order b, a, c.
TEST(OptionsParse, ReadsOptionsFlagsAndPositionals) {
  const ParseCase cases[] = {
      {"nothing", {}, {}, {}},
      {"separate value", {"--title", "Fix it"}, {}, {{"title", {"Fix it"}}}},
      {"inline value", {"--title=Fix it"}, {}, {{"title", {"Fix it"}}}},
      {"empty inline value", {"--title="}, {}, {{"title", {""}}}},
      {"inline value keeps later equals signs", {"--title=a=b"}, {}, {{"title", {"a=b"}}}},
      {"next argument taken whatever it looks like",
       {"--title", "--status", "done"},
       {"done"},
       {{"title", {"--status"}}}},
      {"value may be a bare double dash", {"--title", "--"}, {}, {{"title", {"--"}}}},
      {"flag holds one empty text per use", {"--archive", "--archive"}, {}, {{"archive", {"", ""}}}},
      {"repeats kept in order", {"--label", "b", "--label=a", "--label", "c"}, {}, {{"label", {"b", "a", "c"}}}},
      {"single dash and dash words are positionals", {"-", "-x", "TW-1"}, {"-", "-x", "TW-1"}, {}},
      {"positionals around options keep their order",
       {"TW-1", "--path", "p", "extra"},
       {"TW-1", "extra"},
       {{"path", {"p"}}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Options> options = parse(c.args);
    // Must end the test on failure, since the lines below read the parsed options through the
    // result.
    ASSERT_THAT(options, IsOk());
    EXPECT_EQ(options->positionals(), c.positionals);
    EXPECT_EQ(options->values(), c.values);
  }
}

struct ErrorCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

// Some cases hold two mistakes, or what looks like two, to show which one is reported. In "--path
// --frob --archive=1" the unknown name is taken as the path's value, so the first error is the
// flag with a value. In "--frob --archive=1" nothing consumes "--frob", and parsing stops there.
// "--archive=" is refused too, because an empty inline value is still a value.
TEST(OptionsParse, RefusesWithTheFirstError) {
  const std::string list = "--archive, --clear-labels, --label, --path, --status, --title";
  const ErrorCase cases[] = {
      {"unknown option", {"--frob"}, "Unknown option --frob. This command takes " + list},
      {"unknown option with inline value", {"--frob=1"}, "Unknown option --frob. This command takes " + list},
      {"bare double dash", {"--"}, "Unknown option --. This command takes " + list},
      {"names are case-sensitive", {"--Title", "x"}, "Unknown option --Title. This command takes " + list},
      {"flag with inline value", {"--archive=yes"}, "--archive takes no value"},
      {"flag with empty inline value", {"--archive="}, "--archive takes no value"},
      {"value option last", {"TW-1", "--path"}, "--path needs a value"},
      {"a value is consumed before the next option is read",
       {"--path", "--frob", "--archive=1"},
       "--archive takes no value"},
      {"stops at the first error", {"--frob", "--archive=1"}, "Unknown option --frob. This command takes " + list},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Options> options = parse(c.args);
    EXPECT_THAT(options, HasCode(ErrorCode::kParseFailed));
    EXPECT_THAT(options, HasMessage(c.message));
    // The EXPECT checks above do not end the test, so error() is read only when there is one.
    if (!options.ok()) {
      EXPECT_TRUE(options.error().recoverable());
      EXPECT_THAT(options.error().context(), IsEmpty());
    }
  }
}

// An empty flag list adds nothing to the message, not even a stray separator.
TEST(OptionsParse, UnknownOptionListOfACommandWithOnlyPath) {
  constexpr std::string_view kPath[] = {"path"};
  std::vector<std::string> args = {"--title", "x"};
  EXPECT_THAT(Options::parse(args, kPath, {}), HasMessage("Unknown option --title. This command takes --path"));
}

TEST(OptionsParse, OptionListSortsByBytes) {
  // '-' (0x2d) sorts before letters, so "description-file" follows
  // "description" and "agent-id" precedes "agent-name".
  constexpr std::string_view kNames[] = {"description-file", "path", "agent-name", "description", "agent-id"};
  // The flag lands between "agent-name" and "description", which shows that both kinds are sorted
  // together.
  constexpr std::string_view kFlagNames[] = {"archive"};
  EXPECT_EQ(option_list(kNames, kFlagNames),
            "--agent-id, --agent-name, --archive, --description, --description-file, --path");
}

// One parse supplies each state the accessors tell apart: given once (title), repeated (label),
// given but empty (status), a flag (archive) and absent (path).
TEST(OptionsAccessors, OneRequireManyAndHas) {
  Result<Options> options = parse({"--title", "A", "--label", "x", "--label", "y", "--status=", "--archive"});
  ASSERT_THAT(options, IsOk());

  EXPECT_EQ(options->one("title").value(), std::optional<std::string>("A"));
  EXPECT_EQ(options->one("path").value(), std::nullopt);
  // Given as "--status=", so the result is an empty text and not nullopt as for the absent path.
  EXPECT_EQ(options->one("status").value(), std::optional<std::string>(""));
  EXPECT_THAT(options->one("label"), HasMessage("--label was given more than once"));

  EXPECT_EQ(options->require("title").value(), "A");
  EXPECT_THAT(options->require("path"), HasMessage("--path is required"));
  // require passes on the repeat error from one rather than calling the option missing.
  EXPECT_THAT(options->require("label"), HasMessage("--label was given more than once"));
  EXPECT_THAT(options->require("path"), HasCode(ErrorCode::kParseFailed));

  // The same repeated option that one and require refuse is a plain list here, in the order given.
  EXPECT_THAT(options->many("label"), ElementsAre("x", "y"));
  EXPECT_THAT(options->many("path"), IsEmpty());

  EXPECT_TRUE(options->has("archive"));
  EXPECT_FALSE(options->has("clear-labels"));
}

// subject checks only how many positionals there are: exactly one succeeds whatever its text, and
// none or several are refused with different messages.
TEST(OptionsAccessors, Subject) {
  struct Case {
    std::vector<std::string> args;
    // Set when the case should succeed; when it is empty, `message` holds the expected refusal.
    std::optional<std::string> key;
    std::string message;
  };
  const Case cases[] = {
      {{"TW-1"}, "TW-1", ""},
      {{"not a key"}, "not a key", ""},  // the store checks the grammar
      {{}, std::nullopt, "This command needs a ticket key, such as TW-1"},
      {{"TW-1", "extra"}, std::nullopt, "This command takes one ticket key; found TW-1, extra"},
      {{"a", "b", "c"}, std::nullopt, "This command takes one ticket key; found a, b, c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Result<Options> options = parse(c.args);
    // Parsing succeeds in every case, even with no or too many positionals; the refusal comes only
    // from subject.
    ASSERT_THAT(options, IsOk());
    Result<std::string> subject = options->subject();
    if (c.key) {
      ASSERT_THAT(subject, IsOk());
      EXPECT_EQ(*subject, *c.key);
    } else {
      EXPECT_THAT(subject, HasMessage(c.message));
      EXPECT_THAT(subject, HasCode(ErrorCode::kParseFailed));
    }
  }
}

}  // namespace
}  // namespace tarnwick::cli
