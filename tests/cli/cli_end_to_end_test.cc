// The built tool as users and agents meet it: words and options in, JSON or
// the usage text out, and only the statuses 0 and 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/writers_lock.h"
#include "support/json.h"
#include "testing/lock_held_elsewhere.h"
#include "testing/temp_dir.h"
#include "tool_runner.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The expected text is read from the source tree, so a change to the tool's usage text needs the
// same change in usage.txt.
std::string usage() { return read_file(source_path("tests/testdata/cli/usage.txt")); }

// The envelope of a recoverable argument error, exactly as printed.
std::string argument_error(const std::string& message_json) {
  // The message is spliced in without escaping, so callers pass it as it stands inside a JSON
  // string. A quote in the message is thus written \\\" in C++, which gives \" in the output.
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

// Base of the fixtures in this file. It holds no project, so a test placed directly on it can show
// that an argument error is reported without one being there to open.
class ToolTest : public ::testing::Test {
 protected:
  // Every run gets a data folder of its own, so nothing here can reach the
  // registry of the machine's user.
  ToolOptions in(const fs::path& cwd) const {
    ToolOptions options;
    options.cwd = cwd;
    // The entries of env are optional strings: a value sets the variable for the run, and
    // std::nullopt takes it away, as the test without HOME does.
    options.env["TARNWICK_DATA_DIR"] = (dir_ / "data").string();
    return options;
  }
  // The working folder is the temporary folder, so relative arguments such as "demo" or "fresh"
  // name entries directly in dir_.
  ToolRun run(const Args& args) const { return run_tool(args, in(dir_.path())); }

  // Checks the whole contract of an argument error: status 1, nothing on standard output and
  // exactly the envelope on standard error. Comparing entire streams also catches stray warnings
  // or a second message.
  void expect_argument_error(const Args& args, const std::string& message_json) const {
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolRun result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, argument_error(message_json));
  }

  // ProjectTest builds a path from dir_ in a member initialiser. That works because members of a
  // base class are constructed before those of the derived class.
  TempDir dir_;
};

TEST_F(ToolTest, UsageRequestsPrintTheUsageTextWithStatusZero) {
  // The first argument decides. Nothing at all, an empty word, help or a leading "--" option gives
  // the usage text, whatever follows. So {"--path"} is not reported for its missing value,
  // {"help", "--frob"} not for the unknown option, and {"--path", "x", "ticket", "list"} does not
  // run the list command.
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

// Every command an agent runs pays for what the tool maps at start: none of
// the desktop's libraries (its hand-offs over GIO, the watcher's bus client,
// the updater's HTTP, archive and signature libraries, GTK, WebKit) belongs
// there. The dynamic loader lists what it maps without running the tool.
TEST_F(ToolTest, MapsNoneOfTheDesktopsLibraries) {
  ToolOptions options = in(dir_.path());
  // With this variable set, the glibc loader prints the libraries it would map and exits with
  // status 0, so {"help"} only fills the argument list.
  options.env["LD_TRACE_LOADED_OBJECTS"] = "1";
  const ToolRun traced = run_tool({"help"}, options);
  ASSERT_EQ(traced.status, 0) << traced.err;
  // This guards the loop below. If the variable had no effect, the output would be the usage text,
  // which names none of the libraries, and the absence checks would pass without testing anything.
  ASSERT_NE(traced.out.find("libc.so"), std::string::npos) << traced.out;
  // The names stop before ".so", so the search matches whatever version suffix the loader prints.
  for (const char* library : {"libgio-2.0", "libgobject-2.0", "libglib-2.0", "libgmodule-2.0", "libsystemd", "libcurl",
                              "libarchive", "libsodium", "libgtk", "libwebkit2gtk"}) {
    EXPECT_EQ(traced.out.find(library), std::string::npos) << library << " in\n" << traced.out;
  }
}

TEST_F(ToolTest, UnknownCommandsNameTheLeadingWords) {
  // The words up to the first option are quoted back, so "ticket frob TW-1 --path ." is reported
  // as "ticket frob TW-1". A known first word alone is not a command, the match is case-sensitive,
  // and "-v" with its single dash counts as a word and not as an option.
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
  // The two agent options sit next to each other in the alphabetical lists, so they can be spliced
  // in as one piece. For ticket edit they fall between --after and --archive.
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
    // The name ends at the equals sign, so the message says --frob and not --frob=1. Several of
    // these commands also lack their ticket key or required options here, which shows that an
    // unknown option is reported before those.
    args.push_back("--frob=1");
    expect_argument_error(args, "Unknown option --frob. This command takes " + c.list);
  }
  // A bare "--" is an option with an empty name.
  expect_argument_error({"ticket", "list", "--"}, "Unknown option --. This command takes --path");
}

TEST_F(ToolTest, OptionValueErrors) {
  // A flag is refused as soon as an equals sign follows it, even with nothing after the sign, as
  // in --clear-labels=. An option that takes a value fails when it is the last argument.
  expect_argument_error({"ticket", "edit", "TW-1", "--archive=yes"}, "--archive takes no value");
  expect_argument_error({"ticket", "edit", "TW-1", "--clear-labels="}, "--clear-labels takes no value");
  expect_argument_error({"ticket", "show", "TW-1", "--path"}, "--path needs a value");
  // The spaced form and the equals form count as the same option, and giving the same value twice
  // is still a repeat.
  expect_argument_error({"ticket", "show", "--path", ".", "--path=.", "TW-1"}, "--path was given more than once");
  expect_argument_error({"project", "show", "--path", "a", "--path", "b"}, "--path was given more than once");
}

TEST_F(ToolTest, TicketKeyAndPositionalCounts) {
  // These checks need no project. The working folder holds none, and the answer is still about the
  // arguments.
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
  // --name and --key are missing too, but the answer is about the folder. The option checks
  // further down run in the temporary folder, which exists.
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
  // All three variables have to go, since the data folder could otherwise still be found through
  // one that the test's own environment sets.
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
  // The register run has no project in its working folder, yet the error is about HOME. The
  // registry is located before any project file is read.
  for (const Args& args : {Args{"project", "init", "--name", "Demo", "--key", "TW"}, Args{"project", "register"}}) {
    SCOPED_TRACE(args[1]);
    ToolRun result = run_tool(args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected);
  }
  // init had a usable folder, name and key, so this shows that it gives up before making anything
  // in the project folder.
  EXPECT_FALSE(fs::exists(dir_ / ".tarnwick"));
}

// The demo project of tests/testdata/cli copied into a fresh folder, since
// opening a project writes its agent files.
class ProjectTest : public ToolTest {
 protected:
  // fs::copy creates the demo folder itself, as it does not exist yet. root_ is the resolved path
  // because the tool prints resolved paths, and the temporary folder may be reached through a
  // link.
  void SetUp() override {
    fs::copy(source_path("tests/testdata/cli/demo"), project_, fs::copy_options::recursive);
    root_ = fs::canonical(project_).string();
  }
  fs::path project_file() const { return project_ / ".tarnwick" / "tarnwick.yaml"; }

  fs::path project_ = dir_ / "demo";
  std::string root_;
};

// The demo project's reference; `labels_extra` is spliced in after "docs".
std::string demo_reference(const std::string& root, const std::string& labels_extra = "") {
  // The members of each object are in alphabetical order, as the tool prints them, whatever their
  // order in the YAML file. labels_extra has to start with a comma, because it directly follows
  // the closing brace of docs, and must not end in a line break, which is added after it.
  return "{\n"
         "  \"id\": \"3f2b8c1e-5d4a-4b7e-9c2f-1a6d8e0b4c7a\",\n"
         "  \"key\": \"TW\",\n"
         "  \"labels\": {\n"
         "    \"bug\": {\n"
         "      \"color\": \"red\",\n"
         "      \"name\": \"Bug\"\n"
         "    },\n"
         "    \"docs\": {\n"
         "      \"color\": \"slate\",\n"
         "      \"name\": \"Docs\"\n"
         "    }" +
         labels_extra +
         "\n"
         "  },\n"
         "  \"name\": \"Demo\",\n"
         "  \"order\": 0,\n"
         "  \"properties\": {\n"
         "    \"due\": {\n"
         "      \"attentionDays\": 3,\n"
         "      \"enabled\": true\n"
         "    },\n"
         "    \"estimate\": {\n"
         "      \"daysPerWeek\": 5.0,\n"
         "      \"enabled\": true,\n"
         "      \"hoursPerDay\": 7.5,\n"
         "      \"system\": \"duration\",\n"
         "      \"values\": []\n"
         "    },\n"
         "    \"start\": {\n"
         "      \"enabled\": false\n"
         "    },\n"
         "    \"type\": {\n"
         "      \"enabled\": false,\n"
         "      \"values\": {}\n"
         "    }\n"
         "  },\n"
         "  \"reachable\": true,\n"
         "  \"rootPath\": \"" +
         root +
         "\",\n"
         "  \"starred\": false,\n"
         "  \"theme\": \"clay\"\n"
         "}\n";
}

TEST_F(ProjectTest, ShowPrintsTheReferenceAndWritesTheAgentFiles) {
  ToolRun result = run({"project", "show", "--path", project_.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, demo_reference(root_));
  EXPECT_TRUE(fs::exists(project_ / ".tarnwick" / "AGENTS.md"));
  EXPECT_TRUE(fs::exists(project_ / ".tarnwick" / "CLAUDE.md"));
  EXPECT_TRUE(fs::exists(project_ / ".tarnwick" / "PROJECT.md"));

  // The working folder is the default, and a link is printed resolved.
  EXPECT_EQ(run_tool({"project", "show"}, in(project_)).out, demo_reference(root_));
  fs::create_directory_symlink(project_, dir_ / "link");
  // The link is given relative to the working folder. The printed rootPath is still that of demo,
  // so both routes give the same text.
  EXPECT_EQ(run({"project", "show", "--path", "link"}).out, demo_reference(root_));
}

TEST_F(ProjectTest, ShowRegeneratesHandEditedAgentFilesAndKeepsTheUsersOwn) {
  // This first run writes the agent files. It is an ASSERT because the steps below need the
  // generated AGENTS.md to compare with.
  ASSERT_EQ(run({"project", "show", "--path", "demo"}).status, 0);
  const fs::path agents = project_ / ".tarnwick" / "AGENTS.md";
  const std::string generated = read_file(agents);
  write_file(agents, "edited by hand\n");
  // Both files are changed by hand, but the next run treats them differently: AGENTS.md returns to
  // the generated text byte for byte, while PROJECT.md belongs to the user once it exists.
  write_file(project_ / ".tarnwick" / "PROJECT.md", "# Ours\n");

  ToolRun result = run({"project", "show", "--path", "demo"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, demo_reference(root_));
  EXPECT_EQ(read_file(agents), generated);
  EXPECT_EQ(read_file(project_ / ".tarnwick" / "PROJECT.md"), "# Ours\n");
}

TEST_F(ProjectTest, ShowInAProjectTheUserCannotWriteStillSucceeds) {
  // Readable by everyone, writable by root only; the run is as nobody.
  for (fs::path p = project_; p != dir_.path().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  }
  for (const auto& entry : fs::recursive_directory_iterator(project_)) {
    // The copied entries keep their modes and gain read permission. Folders also need the execute
    // bit, without which their contents could be listed but not opened.
    fs::permissions(entry.path(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    if (entry.is_directory()) {
      fs::permissions(entry.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    }
  }
  ToolOptions options = in(dir_.path());
  options.unprivileged = true;
  ToolRun result = run_tool({"project", "show", "--path", project_.string()}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, demo_reference(root_));
  // The missing file proves that the run really could not write. Together with the empty standard
  // error, it shows that failing to refresh the agent files does not fail the command and is not
  // mentioned.
  EXPECT_FALSE(fs::exists(project_ / ".tarnwick" / "AGENTS.md"));
}

TEST_F(ToolTest, ShowWithoutAProjectFileLeavesTheFolderAlone) {
  fs::create_directory(dir_ / "empty");
  // The command is given the relative name "empty", but the error carries the resolved absolute
  // path of the file it looked for.
  const std::string file = fs::canonical(dir_ / "empty").string() + "/.tarnwick/tarnwick.yaml";
  ToolRun result = run({"project", "show", "--path", "empty"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"io\",\n"
            "    \"context\": {\n"
            "      \"cause\": \"missing\",\n"
            "      \"fileName\": \"tarnwick.yaml\",\n"
            "      \"path\": \"" +
                file +
                "\",\n"
                "      \"systemError\": \"No such file or directory (os error 2)\"\n"
                "    },\n"
                "    \"message\": \"Reading project metadata failed for tarnwick.yaml. It is no longer where "
                "Tarnwick expected to find it.\",\n"
                "    \"recoverable\": true\n"
                "  }\n"
                "}\n");
  // A failed show must not leave a .tarnwick folder with agent files in a folder that is no
  // project.
  EXPECT_TRUE(fs::is_empty(dir_ / "empty"));
}

TEST_F(ProjectTest, LabelAddStoresTheLabelAndPrintsTheReference) {
  ToolRun result = run({"label", "add", "--path", "demo", "--slug", "ui", "--name", "User interface"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Without --color the label is slate.
  EXPECT_EQ(result.out, demo_reference(root_,
                                       ",\n"
                                       "    \"ui\": {\n"
                                       "      \"color\": \"slate\",\n"
                                       "      \"name\": \"User interface\"\n"
                                       "    }"));
  std::string text = read_file(project_file());
  // This comment comes from the demo's YAML file. Its survival shows that adding a label keeps the
  // user's own text, which a plain parse and rewrite of the file would lose.
  EXPECT_NE(text.find("# kept as written"), std::string::npos) << text;
  // The file has name before color, while the printed JSON sorts color first, so the two
  // expectations differ in order on purpose.
  EXPECT_NE(text.find("  ui:\n    name: User interface\n    color: slate\n"), std::string::npos) << text;
  EXPECT_NE(read_file(project_ / ".tarnwick" / "AGENTS.md").find("ui"), std::string::npos);

  // The label is in the file, so the next run shows it.
  EXPECT_EQ(run({"project", "show", "--path", "demo"}).out, result.out);

  ToolRun colored = run({"label", "add", "--path", "demo", "--slug", "web", "--name", "Web", "--color=plum"});
  EXPECT_EQ(colored.status, 0) << colored.err;
  // The output now also holds the ui label added above, so only the new entry is looked for and
  // not the whole reference.
  EXPECT_NE(colored.out.find("\"web\": {\n      \"color\": \"plum\",\n      \"name\": \"Web\"\n    }"),
            std::string::npos)
      << colored.out;
}

TEST_F(ProjectTest, LabelAddRefusalsLeaveTheProjectFileUnchanged) {
  const std::string before = read_file(project_file());
  struct Case {
    Args args;
    std::string message_json;
  };
  // The demo project already defines bug, so a second definition is refused and does not overwrite
  // the first. In the last case the repeated --slug is refused, so neither of its two values is
  // used.
  const Case cases[] = {
      {{"--slug", "bug", "--name", "Again"}, "The label bug is already defined in this project"},
      {{"--name", "X"}, "--slug is required"},
      {{"--slug", "x"}, "--name is required"},
      {{"--slug", "x", "--name", "X", "--slug", "y"}, "--slug was given more than once"},
  };
  for (const Case& c : cases) {
    Args args = {"label", "add", "--path", "demo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expect_argument_error(args, c.message_json);
    // The file is compared after each case, so a failure points at the arguments that caused the
    // write.
    EXPECT_EQ(read_file(project_file()), before);
  }
}

// The printed text with the value of its first "id" member replaced by
// <id>, for projects whose id is minted at random.
std::string with_id_hidden(std::string text, std::string* id = nullptr) {
  const std::string member = "\"id\": \"";
  size_t start = text.find(member);
  if (start == std::string::npos) return text;
  start += member.size();
  size_t end = text.find('"', start);
  if (id != nullptr) *id = text.substr(start, end - start);
  return text.replace(start, end - start, "<id>");
}

// A new project's reference: no labels, every property off with its defaults.
std::string new_project_reference(const std::string& root, const std::string& name, const std::string& key,
                                  const std::string& theme, int order = 0) {
  // The name, root and theme are spliced in without escaping, so they must not need any in JSON.
  // order is 0 for the first project in a registry and 1 for the second.
  return "{\n"
         "  \"id\": \"<id>\",\n"
         "  \"key\": \"" +
         key +
         "\",\n"
         "  \"labels\": {},\n"
         "  \"name\": \"" +
         name +
         "\",\n"
         "  \"order\": " +
         std::to_string(order) +
         ",\n"
         "  \"properties\": {\n"
         "    \"due\": {\n"
         "      \"attentionDays\": 7,\n"
         "      \"enabled\": false\n"
         "    },\n"
         "    \"estimate\": {\n"
         "      \"daysPerWeek\": 5.0,\n"
         "      \"enabled\": false,\n"
         "      \"hoursPerDay\": 8.0,\n"
         "      \"system\": \"tshirt\",\n"
         "      \"values\": []\n"
         "    },\n"
         "    \"start\": {\n"
         "      \"enabled\": false\n"
         "    },\n"
         "    \"type\": {\n"
         "      \"enabled\": false,\n"
         "      \"values\": {}\n"
         "    }\n"
         "  },\n"
         "  \"reachable\": true,\n"
         "  \"rootPath\": \"" +
         root +
         "\",\n"
         "  \"starred\": false,\n"
         "  \"theme\": \"" +
         theme +
         "\"\n"
         "}\n";
}

class RegistryTest : public ProjectTest {
 protected:
  // This is inside the folder that in() passes as TARNWICK_DATA_DIR, so each test begins without a
  // registry file.
  fs::path registry_file() const { return dir_ / "data" / "project-registry.json"; }
  // How many entries the registry file lists.
  size_t registered() const {
    if (!fs::exists(registry_file())) return 0;
    std::string text = read_file(registry_file());
    size_t count = 0;
    for (size_t at = text.find("\n    \"id\": "); at != std::string::npos; at = text.find("\n    \"id\": ", at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(RegistryTest, InitCreatesTheProjectAndRecordsIt) {
  fs::create_directory(dir_ / "fresh");
  ToolRun result = run({"project", "init", "--path", "fresh", "--name", "Demo", "--key", "TW"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string id;
  // Without --theme the project is indigo.
  EXPECT_EQ(with_id_hidden(result.out, &id),
            new_project_reference(fs::canonical(dir_ / "fresh").string(), "Demo", "TW", "indigo"));
  // A UUID in text form has 36 characters: 32 hex digits and 4 dashes.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "fresh" / ".tarnwick" / "tarnwick.yaml"));
  EXPECT_TRUE(fs::is_directory(dir_ / "fresh" / ".tarnwick" / "tickets"));
  EXPECT_EQ(registered(), 1u);
  EXPECT_NE(read_file(registry_file()).find(id), std::string::npos);

  // The new project reads back as what init printed.
  EXPECT_EQ(run({"project", "show", "--path", "fresh"}).out, result.out);

  fs::create_directory(dir_ / "second");
  ToolRun themed = run({"project", "init", "--path=second", "--name=Other", "--key=OT", "--theme", "plum"});
  // The registry already holds the first project, so this one is printed with order 1.
  EXPECT_EQ(with_id_hidden(themed.out),
            new_project_reference(fs::canonical(dir_ / "second").string(), "Other", "OT", "plum", 1));
  EXPECT_EQ(registered(), 2u);
}

TEST_F(RegistryTest, InitInAFolderThatHoldsAProjectChangesNothing) {
  const std::string before = read_file(project_file());
  // The name and key differ from those of the demo, so an overwrite would show in the file
  // comparison below.
  ToolRun result = run({"project", "init", "--path", "demo", "--name", "Again", "--key", "AG"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"invalid_project\",\n"
            "    \"context\": {\n"
            "      \"path\": \"" +
                root_ +
                "/.tarnwick/tarnwick.yaml\"\n"
                "    },\n"
                "    \"message\": \"This folder already holds a Tarnwick project\",\n"
                "    \"recoverable\": true\n"
                "  }\n"
                "}\n");
  EXPECT_EQ(read_file(project_file()), before);
  // The refusal does not turn into a register: the existing project stays out of the list.
  EXPECT_EQ(registered(), 0u);
}

TEST_F(RegistryTest, InitWithAFileInPlaceOfTheProjectFolderLeavesTheFile) {
  fs::create_directory(dir_ / "blocked");
  // With a regular file called .tarnwick in the way, making .tarnwick/tickets fails with "Not a
  // directory". That is why the error names the tickets folder and not the file that blocks it.
  write_file(dir_ / "blocked" / ".tarnwick", "mine\n");
  const std::string root = fs::canonical(dir_ / "blocked").string();
  ToolRun result = run({"project", "init", "--path", "blocked", "--name", "Demo", "--key", "TW"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"io\",\n"
            "    \"context\": {\n"
            "      \"fileName\": \"tickets\",\n"
            "      \"path\": \"" +
                root +
                "/.tarnwick/tickets\",\n"
                "      \"systemError\": \"Not a directory (os error 20)\"\n"
                "    },\n"
                "    \"message\": \"Creating the project folder failed for tickets. Not a directory (os error 20).\",\n"
                "    \"recoverable\": true\n"
                "  }\n"
                "}\n");
  EXPECT_EQ(read_file(dir_ / "blocked" / ".tarnwick"), "mine\n");
  EXPECT_EQ(registered(), 0u);
}

TEST_F(RegistryTest, InitInAFolderTheUserCannotWriteLeavesNothingHalfMade) {
  // The data folder is open to the unprivileged user; the project folder is
  // root's and only readable.
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
  // The unprivileged run has to pass through the temporary folder to reach both data and locked.
  fs::permissions(dir_.path(), open);
  // The data folder is made in advance because the run could not create it in a parent it may only
  // read. With the data folder writable, the project folder is the one place where permission is
  // missing.
  fs::create_directory(dir_ / "data");
  fs::permissions(dir_ / "data", fs::perms::all);
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", open);
  const std::string root = fs::canonical(dir_ / "locked").string();

  ToolOptions options = in(dir_.path());
  options.unprivileged = true;
  ToolRun result = run_tool({"project", "init", "--path", "locked", "--name", "Demo", "--key", "TW"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "{\n"
            "  \"error\": {\n"
            "    \"code\": \"permission_denied\",\n"
            "    \"context\": {\n"
            "      \"cause\": \"readOnly\",\n"
            "      \"fileName\": \"tickets\",\n"
            "      \"path\": \"" +
                root +
                "/.tarnwick/tickets\",\n"
                "      \"systemError\": \"Permission denied (os error 13)\"\n"
                "    },\n"
                "    \"message\": \"Creating the project folder failed for tickets. The file or the folder it is in "
                "is read-only.\",\n"
                "    \"recoverable\": true\n"
                "  }\n"
                "}\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
  // The registry could have been written here, so the zero shows that a project which could not be
  // made is not recorded either.
  EXPECT_EQ(registered(), 0u);
}

TEST_F(RegistryTest, RegisterRecordsTheResolvedFolderOnce) {
  // The link and the real folder resolve to the same root_, which has to be what identifies an
  // entry. If the path were recorded as given, the second run would add another.
  fs::create_directory_symlink(project_, dir_ / "link");
  ToolRun linked = run({"project", "register", "--path", "link"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.err, "");
  EXPECT_EQ(linked.out, demo_reference(root_));
  EXPECT_EQ(registered(), 1u);

  ToolRun direct = run({"project", "register", "--path", "demo"});
  EXPECT_EQ(direct.out, demo_reference(root_));
  EXPECT_EQ(registered(), 1u);
}

TEST_F(RegistryTest, RegisterOfAFolderWithoutAProjectRecordsNothing) {
  fs::create_directory(dir_ / "empty");
  ToolRun result = run({"project", "register", "--path", "empty"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // Only the start of the message is matched; the full envelope for a missing project file is
  // checked in the test for show.
  EXPECT_NE(result.err.find("\"message\": \"Reading project metadata failed for tarnwick.yaml."), std::string::npos)
      << result.err;
  EXPECT_EQ(registered(), 0u);
}

// --path names the project folder itself: a folder inside a project, or a
// file, is refused with what it is and where the project is. Nothing is
// searched for in its place, and nothing is written.
TEST_F(RegistryTest, APathInsideAProjectOrToAFileSaysWhereTheProjectIs) {
  fs::create_directories(project_ / "src" / "deep");
  write_file(project_ / "notes.txt", "mine\n");
  write_file(dir_ / "loose.txt", "mine\n");
  const std::string project_before = read_file(project_file());
  // Canonical because the message quotes the resolved path although the command gets the relative
  // name loose.txt.
  const std::string loose = (fs::canonical(dir_.path()) / "loose.txt").string();
  const std::string inside = " is not a project folder: it holds no .tarnwick/tarnwick.yaml.";
  const std::string file = " is a file, not a project folder (one that holds .tarnwick/tarnwick.yaml).";
  // The expected message is the path, then what is wrong with it, then this sentence if a project
  // lies above. For demo/src/deep that is root_ + "/src/deep", inside and above.
  const std::string above = " The nearest project folder above it is " + root_ + "; give --path that folder.";
  struct Case {
    Args args;
    std::string path;
    std::string message;  // after the path
    std::string nearest;  // empty: none
  };
  // The cases spread over several commands because each must refuse the path in the same way. The
  // project's own .tarnwick folder counts as inside it. loose.txt has no project above it, so the
  // hint is left out, and init has its own wording since it needs a folder but no project.
  const Case cases[] = {
      {{"project", "show", "--path", "demo/src/deep"}, root_ + "/src/deep", inside + above, root_},
      {{"ticket", "list", "--path", "demo/.tarnwick"}, root_ + "/.tarnwick", inside + above, root_},
      {{"label", "add", "--slug", "x", "--name", "X", "--path", "demo/src"}, root_ + "/src", inside + above, root_},
      {{"project", "register", "--path", "demo/.tarnwick/tickets"},
       root_ + "/.tarnwick/tickets",
       inside + above,
       root_},
      {{"ticket", "show", "TW-1", "--path", "demo/notes.txt"}, root_ + "/notes.txt", file + above, root_},
      {{"project", "show", "--path", "loose.txt"}, loose, file, ""},
      {{"project", "init", "--path", "loose.txt", "--name", "N", "--key", "NK"},
       loose,
       " is a file, not a folder: a project is made in a folder.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun result = run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const support::Json error = support::parse_json(result.err).value_or(support::Json())["error"];
    EXPECT_EQ(error["code"], "io") << result.err;
    EXPECT_EQ(error["recoverable"], true);
    EXPECT_EQ(error["message"], c.path + c.message);
    EXPECT_EQ(error["context"]["path"], c.path);
    if (c.nearest.empty()) {
      // With no project above, the member is left out altogether and not given as an empty string.
      EXPECT_FALSE(error["context"].contains("nearestProjectPath"));
    } else {
      EXPECT_EQ(error["context"]["nearestProjectPath"], c.nearest);
    }
  }
  // A command that took the given folder for a project could have made a .tarnwick there.
  EXPECT_FALSE(fs::exists(project_ / "src" / ".tarnwick"));
  EXPECT_FALSE(fs::exists(project_ / "src" / "deep" / ".tarnwick"));
  EXPECT_EQ(read_file(project_file()), project_before);
  EXPECT_EQ(read_file(dir_ / "loose.txt"), "mine\n");
  EXPECT_EQ(registered(), 0u);
}

// The project list's lock comes before the project is made: with another
// process holding it, init waits, says the list is busy and that nothing
// was written, and nothing was; the retry it asks for then works.
TEST_F(RegistryTest, InitWhileAnotherProcessHoldsTheListsLockMakesNothing) {
  // The lock is taken in the data folder, so that folder has to exist before any run of the tool
  // would have made it.
  fs::create_directory(dir_ / "data");
  fs::create_directory(dir_ / "fresh");
  const Args init = {"project", "init", "--path", "fresh", "--name", "New", "--key", "NW"};
  {
    // The lock is held until this block ends. The retry stands outside it, since inside it would
    // meet the same busy list.
    const LockHeldElsewhere held(core::storage::LockKind::kRegistry, dir_ / "data");
    ASSERT_TRUE(held.held());
    // This run waits until the tool gives up, which its message puts at more than 10 seconds, so
    // the test is slow by design.
    const ToolRun busy = run(init);
    EXPECT_EQ(busy.status, 1);
    const support::Json error = support::parse_json(busy.err).value_or(support::Json())["error"];
    EXPECT_EQ(error["code"], "io") << busy.err;
    EXPECT_EQ(error["context"]["busy"], "true");
    EXPECT_EQ(error["message"],
              "The project list is busy: another Tarnwick program has been writing to it for more than 10 seconds. "
              "Nothing was written; try again in a moment.");
    EXPECT_TRUE(fs::is_empty(dir_ / "fresh")) << "no project the list does not know";
    EXPECT_EQ(registered(), 0u);
  }
  const ToolRun retried = run(init);
  EXPECT_EQ(retried.status, 0) << retried.err;
  EXPECT_EQ(registered(), 1u);
}

TEST_F(RegistryTest, AnInvalidRegistryIsLeftUntouched) {
  fs::create_directory(dir_ / "data");
  // This is valid JSON but a map where the registry is a list, so it fails on its shape and not on
  // its syntax.
  write_file(registry_file(), "{}");
  // Not canonical, unlike root_: the error quotes the data folder as the environment variable gave
  // it.
  const std::string data = (dir_ / "data").string();
  const std::string expected =
      "{\n"
      "  \"error\": {\n"
      "    \"code\": \"parse_failed\",\n"
      "    \"context\": {\n"
      "      \"backupPath\": \"" +
      data +
      "/project-registry.backup.json\",\n"
      "      \"path\": \"" +
      data +
      "/project-registry.json\"\n"
      "    },\n"
      "    \"message\": \"Project registry is invalid and was left untouched: invalid type: map, expected a "
      "sequence\",\n"
      "    \"recoverable\": true\n"
      "  }\n"
      "}\n";
  fs::create_directory(dir_ / "fresh");
  for (const Args& args : {Args{"project", "register", "--path", "demo"},
                           Args{"project", "init", "--path", "fresh", "--name", "Demo", "--key", "TW"}}) {
    SCOPED_TRACE(args[1]);
    ToolRun result = run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(read_file(registry_file()), "{}");
    // The error names a backup path, but no backup is made, because the registry file itself stays
    // in place.
    EXPECT_FALSE(fs::exists(dir_ / "data" / "project-registry.backup.json"));
  }
  // init checks the registry before it makes the project; otherwise it would leave a project that
  // the list does not know.
  EXPECT_TRUE(fs::is_empty(dir_ / "fresh"));
}

TEST_F(ToolTest, ArgumentsThatAreNotUtf8AreRefused) {
  // The bad byte is shown as the text \xff. Its backslash is escaped once for JSON and once more
  // for C++, which makes four in the source.
  expect_argument_error({"ticket", "show", "TW-1\xff"}, "Arguments must be UTF-8 text; found \\\"TW-1\\\\xff\\\"");
}

TEST_F(ToolTest, AClosedPipeDoesNotChangeTheStatus) {
  ToolOptions closed_out = in(dir_.path());
  // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process. The
  // tool has to end with its own status all the same, so piping its output into a command that
  // stops reading early does not look like a failure.
  closed_out.close_out = true;
  EXPECT_EQ(run_tool({"help"}, closed_out).status, 0);

  ToolOptions closed_err = in(dir_.path());
  // The same for the error stream: the message about the missing ticket key cannot be delivered,
  // but the status still reports the failure.
  closed_err.close_err = true;
  EXPECT_EQ(run_tool({"ticket", "show"}, closed_err).status, 1);
}

}  // namespace
}  // namespace tarnwick::testing
