// The built tool as users and agents meet it: words and options in, JSON or
// the usage text out, and only the statuses 0 and 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "tool_runner.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

std::string usage() { return read_file(source_path("tests/testdata/cli/usage.txt")); }

// The envelope of a recoverable argument error, exactly as printed.
std::string argument_error(const std::string& message_json) {
  return "{\n"
         "  \"error\": {\n"
         "    \"code\": \"parse_failed\",\n"
         "    \"message\": \"" +
         message_json +
         "\",\n"
         "    \"recoverable\": true\n"
         "  }\n"
         "}\n";
}

class ToolTest : public ::testing::Test {
 protected:
  // Every run gets a data folder of its own, so nothing here can reach the
  // registry of the machine's user.
  ToolOptions in(const fs::path& cwd) const {
    ToolOptions options;
    options.cwd = cwd;
    options.env["TARNWICK_DATA_DIR"] = (dir_ / "data").string();
    return options;
  }
  ToolRun run(const Args& args) const { return run_tool(args, in(dir_.path())); }

  void expect_argument_error(const Args& args, const std::string& message_json) const {
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolRun result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, argument_error(message_json));
  }

  TempDir dir_;
};

TEST_F(ToolTest, UsageRequestsPrintTheUsageTextWithStatusZero) {
  const Args cases[] = {
      {},         {"help"}, {"help", "ticket"}, {"help", "--frob"}, {""}, {"--path"}, {"--path", "x", "ticket", "list"},
      {"--help"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolRun result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, usage());
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(ToolTest, UnknownCommandsNameTheLeadingWords) {
  expect_argument_error({"ticket"}, "Unknown command \\\"ticket\\\"");
  expect_argument_error({"ticket", "--path", "x"}, "Unknown command \\\"ticket\\\"");
  expect_argument_error({"label", "remove"}, "Unknown command \\\"label remove\\\"");
  expect_argument_error({"Ticket", "list"}, "Unknown command \\\"Ticket list\\\"");
  expect_argument_error({"project"}, "Unknown command \\\"project\\\"");
  expect_argument_error({"ticket", "frob", "TW-1", "--path", "."}, "Unknown command \\\"ticket frob TW-1\\\"");
  expect_argument_error({"-v"}, "Unknown command \\\"-v\\\"");
}

TEST_F(ToolTest, UnknownOptionsListWhatTheCommandTakes) {
  struct Case {
    Args words;
    std::string list;
  };
  const std::string agent = "--agent-id, --agent-name";
  const Case cases[] = {
      {{"project", "init"}, "--key, --name, --path, --theme"},
      {{"project", "show"}, "--path"},
      {{"project", "register"}, "--path"},
      {{"label", "add"}, "--color, --name, --path, --slug"},
      {{"ticket", "create"},
       agent + ", --checklist, --description, --description-file, --due, --estimate, --label, --path, "
               "--priority, --start, --status, --title, --type"},
      {{"ticket", "edit"},
       "--add-checklist, --after, " + agent +
           ", --archive, --check, --clear-due, --clear-estimate, --clear-labels, --clear-start, --clear-type, "
           "--comment, --description, --description-file, --due, --edit-item, --estimate, --item-text, --label, "
           "--move-item, --path, --priority, --remove-item, --start, --status, --title, --type, --unarchive, "
           "--uncheck"},
      {{"ticket", "list"}, "--path"},
      {{"ticket", "show"}, "--path"},
      {{"ticket", "attach"}, agent + ", --name, --path"},
      {{"ticket", "reference"}, agent + ", --path"},
      {{"ticket", "renumber"}, agent + ", --id, --path"},
  };
  for (const Case& c : cases) {
    Args args = c.words;
    args.push_back("--frob=1");
    expect_argument_error(args, "Unknown option --frob. This command takes " + c.list);
  }
  // A bare "--" is an option with an empty name.
  expect_argument_error({"ticket", "list", "--"}, "Unknown option --. This command takes --path");
}

TEST_F(ToolTest, OptionValueErrors) {
  expect_argument_error({"ticket", "edit", "TW-1", "--archive=yes"}, "--archive takes no value");
  expect_argument_error({"ticket", "edit", "TW-1", "--clear-labels="}, "--clear-labels takes no value");
  expect_argument_error({"ticket", "show", "TW-1", "--path"}, "--path needs a value");
  expect_argument_error({"ticket", "show", "--path", ".", "--path=.", "TW-1"}, "--path was given more than once");
  expect_argument_error({"project", "show", "--path", "a", "--path", "b"}, "--path was given more than once");
}

TEST_F(ToolTest, TicketKeyAndPositionalCounts) {
  expect_argument_error({"ticket", "show"}, "This command needs a ticket key, such as TW-1");
  expect_argument_error({"ticket", "show", "TW-1", "extra"}, "This command takes one ticket key; found TW-1, extra");
  expect_argument_error({"ticket", "edit", "--title", "x"}, "This command needs a ticket key, such as TW-1");
  expect_argument_error({"ticket", "renumber", "A-1", "B-2"}, "This command takes one ticket key; found A-1, B-2");
  // The value option takes the next argument, so "done" stays a positional.
  expect_argument_error({"ticket", "edit", "TW-1", "--title", "--status", "done"},
                        "This command takes one ticket key; found TW-1, done");
  expect_argument_error(
      {"ticket", "attach", "TW-1", "--name", " "},
      "Usage: tarnwick ticket attach <KEY> <FILE> [--name <NAME>] --agent-id <ID> [--agent-name <NAME>]");
  expect_argument_error({"ticket", "attach", "TW-1", "file", "--name", " "}, "name is a single non-empty line");
  expect_argument_error({"ticket", "reference", "TW-1", "a", "b"},
                        "Usage: tarnwick ticket reference <KEY> <PATH> --agent-id <ID> [--agent-name <NAME>]");
}

TEST_F(ToolTest, ProjectInitChecksTheFolderFirstThenItsOptions) {
  ToolRun missing = run({"project", "init", "--path", "nope"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"io\",\n"
            "    \"context\": {\n"
            "      \"cause\": \"missing\",\n"
            "      \"fileName\": \"nope\",\n"
            "      \"path\": \"nope\",\n"
            "      \"systemError\": \"No such file or directory (os error 2)\"\n"
            "    },\n"
            "    \"message\": \"Resolving the project folder failed for nope. It is no longer where Tarnwick "
            "expected to find it.\",\n"
            "    \"recoverable\": true\n"
            "  }\n"
            "}\n");

  expect_argument_error({"project", "init", "--key", "TW"}, "--name is required");
  expect_argument_error({"project", "init", "--name", "Demo"}, "--key is required");
  expect_argument_error({"project", "init", "--name", "A", "--name", "B", "--key", "TW"},
                        "--name was given more than once");
  expect_argument_error({"project", "init", "--name", "A", "--key", "TW", "--theme", "a", "--theme", "b"},
                        "--theme was given more than once");
}

TEST_F(ToolTest, WithoutHomeTheRegistryCannotBeLocated) {
  ToolOptions options = in(dir_.path());
  options.env["TARNWICK_DATA_DIR"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = std::nullopt;
  options.env["HOME"] = std::nullopt;
  const std::string expected =
      "{\n"
      "  \"error\": {\n"
      "    \"code\": \"io\",\n"
      "    \"message\": \"HOME is not set, so the project registry cannot be located\",\n"
      "    \"recoverable\": false\n"
      "  }\n"
      "}\n";
  for (const Args& args : {Args{"project", "init", "--name", "Demo", "--key", "TW"}, Args{"project", "register"}}) {
    SCOPED_TRACE(args[1]);
    ToolRun result = run_tool(args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected);
  }
  EXPECT_FALSE(fs::exists(dir_ / ".tarnwick"));
}

TEST_F(ToolTest, ArgumentsThatAreNotUtf8AreRefused) {
  expect_argument_error({"ticket", "show", "TW-1\xff"}, "Arguments must be UTF-8 text; found \\\"TW-1\\\\xff\\\"");
}

TEST_F(ToolTest, AClosedPipeDoesNotChangeTheStatus) {
  ToolOptions closed_out = in(dir_.path());
  closed_out.close_out = true;
  EXPECT_EQ(run_tool({"help"}, closed_out).status, 0);

  ToolOptions closed_err = in(dir_.path());
  closed_err.close_err = true;
  EXPECT_EQ(run_tool({"ticket", "show"}, closed_err).status, 1);
}

}  // namespace
}  // namespace tarnwick::testing
