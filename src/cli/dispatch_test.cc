/*
 * Feeds literal argument lists to dispatch and checks the Outcome variant that comes back, then
 * checks the command table that commands() gives. The first two tests cover choosing a command:
 * the usage request, or an unknown-command error. The next two cover what follows a known command,
 * where words and options reach Options and its refusals come back as error text. The last
 * compares the whole table with a list written out here, so a command or option added, dropped or
 * renamed there must be changed here too.
 */
#include "cli/dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cli/commands.h"

namespace tarnwick::cli {
namespace {

using Args = std::vector<std::string>;

// An outcome of another kind gives a placeholder instead of a null dereference, so a case that
// wrongly succeeds shows up as an ordinary text mismatch.
std::string error_message(const Outcome& outcome) {
  const auto* error = std::get_if<AppError>(&outcome);
  return error == nullptr ? "<no error>" : error->message();
}

// The first argument alone settles these cases. In {"", "ticket", "list"} the empty word wins
// although a real command follows, and {"help", "--frob"} is not refused for its unknown option,
// since nothing after "help" is parsed. A bare "--" has two characters and so counts as an option.
TEST(Dispatch, UsageRequests) {
  const Args cases[] = {
      {},         {""},       {"", "ticket", "list"}, {"help"}, {"help", "ticket"}, {"help", "--frob"},
      {"--path"}, {"--help"}, {"--", "ticket"},
  };
  for (const Args& args : cases) {
    // The loop reports failures from one source line, so the trace names the arguments that
    // failed.
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_TRUE(std::holds_alternative<UsageRequest>(dispatch(args)));
  }
}

// The message holds the words before the first option and nothing later: "--path", "x" and also
// "more" are left out. The words are joined first and trimmed after: " ticket " and "list " become
// " ticket  list ", then "ticket  list" with both inner spaces kept. Trimming comes before
// quoting, so the line feed ending the "say" case is gone, while the tab inside "tab\there" is
// printed as an escape.
TEST(Dispatch, UnknownCommandsNameOnlyTheLeadingWords) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"ticket"}, "Unknown command \"ticket\""},
      {{"ticket", "--path", "x"}, "Unknown command \"ticket\""},
      {{"project"}, "Unknown command \"project\""},
      {{"label"}, "Unknown command \"label\""},
      {{"label", "remove"}, "Unknown command \"label remove\""},
      {{"Ticket", "list"}, "Unknown command \"Ticket list\""},
      {{"ticket", "frob", "TW-1"}, "Unknown command \"ticket frob TW-1\""},
      {{"ticket", "frob", "TW-1", "--path", "x", "more"}, "Unknown command \"ticket frob TW-1\""},
      {{"-x"}, "Unknown command \"-x\""},
      {{"-", "ticket"}, "Unknown command \"- ticket\""},
      {{" ticket ", "list "}, "Unknown command \"ticket  list\""},
      {{"say \"hi\"\n"}, "Unknown command \"say \\\"hi\\\"\""},
      {{"tab\there", "x"}, "Unknown command \"tab\\there x\""},
      {{"help2"}, "Unknown command \"help2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome outcome = dispatch(c.args);
    // This must be an ASSERT, because std::get throws when the variant holds another alternative.
    // A failure here ends the test, so later cases do not run.
    ASSERT_TRUE(std::holds_alternative<AppError>(outcome));
    const AppError& error = std::get<AppError>(outcome);
    EXPECT_EQ(error.code(), ErrorCode::kParseFailed);
    EXPECT_TRUE(error.recoverable());
    EXPECT_EQ(error.message(), c.message);
  }
}

// The expected texts are those of Options::subject, which shows that the words after the first two
// were collected as positionals.
TEST(Dispatch, WordsAfterTheSecondReachTheHandlerAsPositionals) {
  EXPECT_EQ(error_message(dispatch(Args{"ticket", "show", "TW-1", "extra"})),
            "This command takes one ticket key; found TW-1, extra");
  // "--path" takes "." as its value, so the positionals after it are TW-1 and TW-2. The command
  // words end at the first option, but positionals may still follow it.
  EXPECT_EQ(error_message(dispatch(Args{"ticket", "show", "--path", ".", "TW-1", "TW-2"})),
            "This command takes one ticket key; found TW-1, TW-2");
  EXPECT_EQ(error_message(dispatch(Args{"ticket", "show"})), "This command needs a ticket key, such as TW-1");
}

// The same option can be known to one command and refused by another: "--title" belongs to ticket
// create and ticket edit, yet ticket show refuses it. The repeated "--path" differs from the other
// cases, since Options::parse accepts it and the refusal comes from Options::one when the value is
// asked for.
TEST(Dispatch, OptionsAreParsedWithTheCommandsOwnLists) {
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"ticket", "show", "TW-1", "--title", "x"}, "Unknown option --title. This command takes --path"},
      {{"ticket", "list", "--path"}, "--path needs a value"},
      {{"ticket", "edit", "TW-1", "--archive=yes"}, "--archive takes no value"},
      {{"ticket", "show", "--path", "a", "--path", "b", "TW-1"}, "--path was given more than once"},
      {{"project", "init", "--frob"}, "Unknown option --frob. This command takes --key, --name, --path, --theme"},
      {{"label", "add", "--frob"}, "Unknown option --frob. This command takes --color, --name, --path, --slug"},
      {{"ticket", "renumber", "--frob"},
       "Unknown option --frob. This command takes --agent-id, --agent-name, --id, --path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(error_message(dispatch(c.args)), c.message);
  }
}

// The commands users are told about, with the options each accepts.
struct Offered {
  // Group and verb joined by a space, or the group alone when the verb is empty, as for "help".
  std::string words;
  // Names without the leading "--". As these are sets, the order in which the table lists its
  // options does not matter.
  std::set<std::string> value_options;
  std::set<std::string> flags;
};

// Commands are compared by position, so their order in the table counts; their options are
// compared as sets.
TEST(CommandTable, OffersExactlyTheDocumentedCommands) {
  const std::set<std::string> agent = {"agent-id", "agent-name"};
  // Takes the first set by value, so the insertion changes a copy and `agent` can be reused for
  // each command that accepts it.
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  const std::vector<Offered> expected = {
      {"project init", {"path", "name", "key", "theme"}, {}},
      {"project show", {"path"}, {}},
      {"project register", {"path"}, {}},
      {"label add", {"path", "slug", "name", "color"}, {}},
      {"ticket create",
       with({"path", "title", "description", "description-file", "status", "priority", "label", "type", "due", "start",
             "estimate", "checklist"},
            agent),
       {}},
      {"ticket edit",
       with({"path",      "title", "description", "description-file", "status",      "priority", "label",
             "type",      "due",   "start",       "estimate",         "check",       "uncheck",  "add-checklist",
             "move-item", "after", "edit-item",   "item-text",        "remove-item", "comment"},
            agent),
       {"clear-labels", "clear-type", "clear-due", "clear-start", "clear-estimate", "archive", "unarchive"}},
      {"ticket list", {"path"}, {}},
      {"ticket show", {"path"}, {}},
      {"ticket attach", with({"path", "name"}, agent), {}},
      {"ticket reference", with({"path"}, agent), {}},
      {"ticket renumber", with({"path", "id"}, agent), {}},
      {"help", {}, {}},
  };

  std::vector<Offered> actual;
  for (const Command& command : commands()) {
    std::string words(command.group);
    if (!command.verb.empty()) words += " " + std::string(command.verb);
    Offered offered{words, {}, {}};
    // A set would silently drop a repeated name and still compare equal, so the result of each
    // insertion is checked to catch an option listed twice.
    for (std::string_view name : command.value_options) EXPECT_TRUE(offered.value_options.emplace(name).second);
    for (std::string_view name : command.flags) EXPECT_TRUE(offered.flags.emplace(name).second);
    actual.push_back(std::move(offered));
    // Both directions are checked: "help" has no handler, and every other command has one.
    EXPECT_EQ(command.handler == nullptr, words == "help") << words;
  }
  // The loop below indexes `actual` by the length of `expected`, so a shorter table has to end the
  // test here.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].words);
    EXPECT_EQ(actual[i].words, expected[i].words);
    EXPECT_EQ(actual[i].value_options, expected[i].value_options);
    EXPECT_EQ(actual[i].flags, expected[i].flags);
  }
  // Entry 5 is "ticket edit": 20 value options of its own and the two agent options make 22. The
  // counts guard the list above, where a name typed twice would vanish into the set. Inserting a
  // command before this entry shifts the index.
  EXPECT_EQ(expected[5].value_options.size(), 22u);
  EXPECT_EQ(expected[5].flags.size(), 7u);
}

}  // namespace
}  // namespace tarnwick::cli
