// ticket create, edit, list and show run end to end against a project copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/unique_fd.h"
#include "testing/temp_dir.h"
#include "ticket_fixture.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = support::Json;

// A socket bound at `path`: its file stays once the socket is closed.
std::string bound_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
  return path.string();
}

class TicketCommandsTest : public TicketFixture {
 protected:
  // The controlling sides of terminals handed to a child, kept open until
  // the test ends: closing one hangs its terminal up before the child reads.
  std::vector<support::UniqueFd> terminals_;
};

const Json& last_event(const Json& detail) { return detail["ticket"]["activity"].back(); }

TEST_F(TicketCommandsTest, CreateTakesEveryOptionAndRecordsTheAgent) {
  Json detail =
      ok({"ticket",      "create",     "--title",    "Crash on save", "--description", "It crashes.\n", "--status",
          "in_progress", "--priority", "p1",         "--label",       "bug",           "--label",       "docs",
          "--due",       "2026-08-01", "--estimate", " 2h ",          "--checklist",   "Reproduce",     "--checklist",
          "Fix",         "--agent-id", "claude-1",   "--agent-name",  "Claude"});
  const Json& ticket = detail["ticket"];
  std::string key = detail["key"];
  EXPECT_TRUE(key.starts_with("TW-1")) << key;
  EXPECT_EQ(detail["relativePath"], ".tarnwick/tickets/" + key + "/ticket.md");
  EXPECT_EQ(ticket["title"], "Crash on save");
  EXPECT_EQ(ticket["description"], "It crashes.");
  EXPECT_EQ(ticket["status"], "in_progress");
  EXPECT_EQ(ticket["priority"], "p1");
  EXPECT_EQ(ticket["labels"], Json::parse(R"(["bug", "docs"])"));
  EXPECT_EQ(ticket["due"], "2026-08-01");
  EXPECT_EQ(ticket["estimate"], "2h");  // trimmed by the project's rules
  ASSERT_EQ(ticket["checklist"].size(), 2u);
  EXPECT_EQ(ticket["checklist"][0]["text"], "Reproduce");
  EXPECT_EQ(ticket["checklist"][1]["checked"], false);
  EXPECT_EQ(last_event(detail)["kind"], "create");
  EXPECT_EQ(last_event(detail)["actor"], Json::parse(R"({"type": "agent", "id": "claude-1", "name": "Claude"})"));
  // What was printed is what the file holds.
  EXPECT_EQ(detail["raw"], read_file(ticket_file(key)));

  // The next ticket takes the next number.
  Json second = ok({"ticket", "create", "--title", "Second"});
  EXPECT_TRUE(second["key"].get<std::string>().starts_with("TW-2")) << second["key"];
  EXPECT_EQ(second["ticket"]["status"], "todo");
  EXPECT_EQ(second["ticket"]["priority"], "none");
  EXPECT_EQ(last_event(second)["actor"], Json::parse(R"({"type": "human", "id": "local"})"));
}

TEST_F(TicketCommandsTest, CreateReadsTheDescriptionFile) {
  write_file(dir_ / "notes.md", "From a file.\n\nSecond paragraph.\n");
  Json detail = ok({"ticket", "create", "--title", "Notes", "--description-file", (dir_ / "notes.md").string()});
  EXPECT_EQ(detail["ticket"]["description"], "From a file.\n\nSecond paragraph.");

  // A link to the file is followed.
  fs::create_symlink(dir_ / "notes.md", dir_ / "link.md");
  Json linked = ok({"ticket", "create", "--title", "Linked", "--description-file", (dir_ / "link.md").string()});
  EXPECT_EQ(linked["ticket"]["description"], "From a file.\n\nSecond paragraph.");

  // What cannot be read is refused; a folder, a device and a socket by
  // what they are (the system has no error of its own for them).
  write_file(dir_ / "latin1.md", "caf\xe9\n");
  // Larger than a description may be, and it stores next to nothing: it is
  // refused by its size before it is read.
  write_file(dir_ / "sparse.md", "");
  fs::resize_file(dir_ / "sparse.md", 20'000'000);
  write_file(dir_ / "large.md", std::string(10'000'001, 'x'));
  fs::create_directory(dir_ / "notes");
  const std::string socket = bound_socket(dir_ / "notes.sock");
  struct Refusal {
    std::string file;
    std::string message;  // empty: only the start is checked
  };
  const Refusal refusals[] = {
      {(dir_ / "missing.md").string(), ""},
      {(dir_ / "latin1.md").string(),
       "Reading the description failed for latin1.md. It is not UTF-8 text: invalid utf-8 sequence of 1 bytes from "
       "index 3."},
      {(dir_ / "sparse.md").string(),
       "Reading the description failed for sparse.md. It holds more than 10 MB, the most a description may hold."},
      {(dir_ / "large.md").string(),
       "Reading the description failed for large.md. It holds more than 10 MB, the most a description may hold."},
      {(dir_ / "notes").string(), "Reading the description failed for notes. It is a folder, not a file."},
      {"/dev/zero", "Reading the description failed for zero. It is a device, not a file."},
      {socket, "Reading the description failed for notes.sock. It is a socket, not a file."},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.file);
    Json error = failure({"ticket", "create", "--title", "Notes", "--description-file", refusal.file});
    EXPECT_EQ(error["code"], "io");
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("Reading the description failed for ")) << error;
    if (!refusal.message.empty()) {
      EXPECT_EQ(error["message"], refusal.message);
    }
  }
  EXPECT_EQ(ticket_folders().size(), 2u);
}

// Piping is how a script hands over a text longer than an argument may be:
// standard input, a FIFO and `<(...)` (a pipe as well) are read to their end.
TEST_F(TicketCommandsTest, CreateReadsAPipedDescriptionWhole) {
  std::string plan = "Step 1 of the plan.";
  // Several times what a pipe holds at once, and more than an argument.
  for (int step = 2; plan.size() < 200'000; ++step) plan += "\nStep " + std::to_string(step) + " of the plan.";
  ToolOptions piped = in(dir_.path());
  piped.input = plan + "\n";
  const Args from_stdin = {"ticket",     "create", "--title",        "Plan", "--description-file",
                           "/dev/stdin", "--path", project_.string()};
  ToolRun run = run_tool(from_stdin, piped);
  ASSERT_EQ(run.status, 0) << run.err;
  Json detail = support::parse_json(run.out).value_or(Json());
  EXPECT_EQ(detail["ticket"]["description"], plan);

  // A FIFO's writer comes once the tool has opened it.
  const fs::path fifo = dir_ / "plan.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, "From a FIFO.\n", 13), 13);
    ::close(fd);
  });
  Json from_fifo = ok({"ticket", "create", "--title", "FIFO", "--description-file", fifo.string()});
  // Should the tool never have opened it, the writer is let go all the same.
  const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (unblock >= 0) ::close(unblock);
  EXPECT_EQ(from_fifo["ticket"]["description"], "From a FIFO.");

  // A writer without end is cut off at 10 MB, before any key is claimed.
  piped.input = std::string(10'000'001, 'x');
  ToolRun endless = run_tool(from_stdin, piped);
  EXPECT_EQ(endless.status, 1);
  Json error = support::parse_json(endless.err).value_or(Json());
  EXPECT_EQ(error["error"]["code"], "io") << endless.err;
  EXPECT_EQ(error["error"]["message"],
            "Reading the description failed for stdin. It holds more than 10 MB, the most a description may hold.");
  EXPECT_EQ(ticket_folders().size(), 2u);
}

// A parent process hands its text over as standard input that is not a pipe:
// Node.js gives a child one end of a socket pair, and a person at a terminal
// types it. Each path that names the descriptor reads it to its end.
TEST_F(TicketCommandsTest, CreateReadsADescriptionFromStandardInputOfAnyKind) {
  const std::string text = "Typed or handed over.\nSecond line.\n";
  // The descriptor the child reads, with `text` and then the end in it.
  struct Kind {
    std::string name;
    std::function<int()> handed;
  };
  const Kind kinds[] = {
      {"socket pair",
       [&] {
         int pair[2];
         EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
         EXPECT_EQ(::write(pair[0], text.data(), text.size()), static_cast<ssize_t>(text.size()));
         ::close(pair[0]);
         return pair[1];
       }},
      {"terminal",
       [&] {
         // What is typed waits in the terminal's line buffer; Ctrl+D on a
         // line of its own is the end. The echo is off so that nothing
         // waits to be read on this side.
         const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
         EXPECT_GE(controller, 0);
         EXPECT_EQ(::grantpt(controller), 0);
         EXPECT_EQ(::unlockpt(controller), 0);
         const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
         EXPECT_GE(terminal, 0);
         termios settings{};
         EXPECT_EQ(::tcgetattr(terminal, &settings), 0);
         settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
         EXPECT_EQ(::tcsetattr(terminal, TCSANOW, &settings), 0);
         const std::string typed = text + "\x04";
         EXPECT_EQ(::write(controller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
         terminals_.emplace_back(controller);
         return terminal;
       }},
  };
  for (const Kind& kind : kinds) {
    for (const std::string path : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
      SCOPED_TRACE(kind.name + " read as " + path);
      ToolOptions options = in(dir_.path());
      options.input_fd = kind.handed();
      ToolRun run = run_tool(
          {"ticket", "create", "--title", "Handed", "--description-file", path, "--path", project_.string()}, options);
      ASSERT_EQ(run.status, 0) << run.err;
      Json detail = support::parse_json(run.out).value_or(Json());
      EXPECT_EQ(detail["ticket"]["description"], "Typed or handed over.\nSecond line.");
    }
  }

  // The pipe's limit holds for a socket too: a writer without end is cut off.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::thread endless([writer = pair[0]] {
    const std::string chunk(64 * 1024, 'x');
    while (::send(writer, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
    ::close(writer);
  });
  ToolOptions options = in(dir_.path());
  options.input_fd = pair[1];
  ToolRun run = run_tool(
      {"ticket", "create", "--title", "Endless", "--description-file", "/dev/stdin", "--path", project_.string()},
      options);
  endless.join();
  EXPECT_EQ(run.status, 1);
  Json error = support::parse_json(run.err).value_or(Json());
  EXPECT_EQ(error["error"]["message"],
            "Reading the description failed for stdin. It holds more than 10 MB, the most a description may hold.")
      << run.err;
  EXPECT_EQ(ticket_folders().size(), 6u);
}

// Standard input that is closed, a descriptor that is not open, and a "-"
// that names no file are said in words, not as "Bad file descriptor" or a
// file "no longer where Tarnwick expected to find it". No key is claimed.
TEST_F(TicketCommandsTest, CreateSaysWhyStandardInputOrADescriptorGaveNoDescription) {
  const std::string closed_input = "Standard input is closed.";
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/stdin", "Reading the description failed for stdin. " + closed_input},
      {"/dev/fd/0", "Reading the description failed for 0. " + closed_input},
      {"/proc/self/fd/0", "Reading the description failed for 0. " + closed_input},
      {"/dev/fd/9", "Reading the description failed for 9. This process has nothing open under that number."},
      {"-",
       "Reading the description failed for -. There is no file named - in the working folder (/dev/stdin names "
       "standard input)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ToolOptions options = in(dir_.path());
    options.close_in = true;
    ToolRun run = run_tool(
        {"ticket", "create", "--title", "Closed", "--description-file", c.file, "--path", project_.string()}, options);
    EXPECT_EQ(run.status, 1) << run.out;
    Json error = support::parse_json(run.err).value_or(Json());
    EXPECT_EQ(error["error"]["code"], "io") << run.err;
    EXPECT_EQ(error["error"]["message"], c.message) << run.err;
  }
  EXPECT_EQ(ticket_folders(), std::vector<std::string>());

  // "-" is a file name like any other: a file of that name is read.
  write_file(dir_ / "-", "From the file named -.\n");
  Json detail = ok({"ticket", "create", "--title", "Dash", "--description-file", "-"});
  EXPECT_EQ(detail["ticket"]["description"], "From the file named -.");
}

TEST_F(TicketCommandsTest, CreateRefusalsComeInOrderAndClaimNoKey) {
  const std::string disabled_start =
      "This project has not enabled the start property, so a ticket in it carries no start. Turn it on in Settings "
      "under Ticket properties, or in .tarnwick/tarnwick.yaml under properties.start.enabled.";
  struct Case {
    Args args;
    std::string message;  // empty: only the code is checked
  };
  const Case cases[] = {
      // The label is checked before the title.
      {{"--label", "ux"},
       "The label \"ux\" is not defined in this project. Define it first with: tarnwick label add --slug ux --name "
       "<name>"},
      {{"--label", "bug"}, "--title is required"},
      {{"--title", "T", "--label", "Bug"}, ""},
      {{"--title", "T", "--start", "2026-08-01"}, disabled_start},
      {{"--title", "T", "--type", "feature"}, ""},
      {{"--title", "T", "--due", "tomorrow"}, ""},
      {{"--title", "T", "--estimate", "large"}, ""},
      {{"--title", "T", "--description", "a", "--description-file", "b"},
       "--description and --description-file disagree"},
      {{"--title", "T", "--status", "Done"},
       "status is one of backlog, todo, in_progress, in_review, done, canceled; found \"Done\""},
      {{"--title", "T", "--priority", "high"}, "priority is one of urgent, p1, p2, p3, p4, none; found \"high\""},
      {{"--title", "T", "--agent-name", "Bot"}, "--agent-name needs --agent-id"},
      {{"--title", " "}, ""},
      {{"--title", "T", "--checklist", "a <!-- tarnwick:item=ck_1 -->"}, ""},
  };
  for (const Case& c : cases) {
    Args args = {"ticket", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    Json error = failure(args);
    EXPECT_EQ(error["code"], "parse_failed") << error;
    EXPECT_EQ(error["recoverable"], true);
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    EXPECT_EQ(ticket_folders(), std::vector<std::string>());
  }
}

// A ticket with three checklist items, and their ids.
struct Seeded {
  std::string key;
  std::vector<std::string> items;
};

class TicketEditTest : public TicketCommandsTest {
 protected:
  Seeded seed() {
    Json detail = ok({"ticket", "create", "--title", "Seeded", "--label", "bug", "--due", "2026-08-01", "--checklist",
                      "a", "--checklist", "b", "--checklist", "c"});
    Seeded seeded{detail["key"], {}};
    for (const Json& item : detail["ticket"]["checklist"]) seeded.items.push_back(item["id"]);
    return seeded;
  }
  Json edit(const std::string& key, Args args) {
    args.insert(args.begin(), {"ticket", "edit", key});
    return ok(args)["ticket"];
  }
  static std::vector<std::string> texts(const Json& ticket) {
    std::vector<std::string> out;
    for (const Json& item : ticket["checklist"]) {
      out.push_back(item["text"].get<std::string>() + (item["checked"].get<bool>() ? "+" : ""));
    }
    return out;
  }
};

TEST_F(TicketEditTest, EachOptionGroupChangesItsPart) {
  Seeded t = seed();
  Json ticket = edit(t.key, {"--title", "Renamed", "--status", "done", "--priority", "urgent"});
  EXPECT_EQ(ticket["title"], "Renamed");
  EXPECT_EQ(ticket["status"], "done");
  EXPECT_EQ(ticket["priority"], "urgent");

  EXPECT_EQ(edit(t.key, {"--label", "docs", "--label", "bug"})["labels"], Json::parse(R"(["docs", "bug"])"));
  EXPECT_EQ(edit(t.key, {"--clear-labels"})["labels"], Json::array());

  EXPECT_EQ(edit(t.key, {"--due", "2026-09-30", "--estimate", "1.5d"})["due"], "2026-09-30");
  ticket = edit(t.key, {"--clear-due", "--clear-estimate"});
  EXPECT_FALSE(ticket.contains("due") && !ticket["due"].is_null()) << ticket;
  EXPECT_FALSE(ticket.contains("estimate") && !ticket["estimate"].is_null()) << ticket;

  EXPECT_EQ(edit(t.key, {"--description", "New text.\n"})["description"], "New text.");

  EXPECT_EQ(texts(edit(t.key, {"--check", t.items[0], "--check", t.items[2]})),
            (std::vector<std::string>{"a+", "b", "c+"}));
  EXPECT_EQ(texts(edit(t.key, {"--uncheck", t.items[2]})), (std::vector<std::string>{"a+", "b", "c"}));
  // --check and --uncheck of two items in one edit.
  EXPECT_EQ(texts(edit(t.key, {"--check", t.items[1], "--uncheck", t.items[0]})),
            (std::vector<std::string>{"a", "b+", "c"}));
  EXPECT_EQ(texts(edit(t.key, {"--uncheck", t.items[1], "--check", t.items[0]})),
            (std::vector<std::string>{"a+", "b", "c"}));
  // --move-item alone moves to the top; with --after behind that item.
  EXPECT_EQ(texts(edit(t.key, {"--move-item", t.items[2]})), (std::vector<std::string>{"c", "a+", "b"}));
  EXPECT_EQ(texts(edit(t.key, {"--move-item", t.items[2], "--after", t.items[1]})),
            (std::vector<std::string>{"a+", "b", "c"}));
  EXPECT_EQ(texts(edit(t.key, {"--edit-item", t.items[1], "--item-text", "B"})),
            (std::vector<std::string>{"a+", "B", "c"}));
  EXPECT_EQ(texts(edit(t.key, {"--remove-item", t.items[0], "--add-checklist", "d", "--add-checklist", "e"})),
            (std::vector<std::string>{"B", "c", "d", "e"}));

  ticket = edit(t.key, {"--comment", "Looks fixed.", "--agent-id", "bot-7"});
  EXPECT_EQ(ticket["activity"].back()["kind"], "comment");
  EXPECT_EQ(ticket["activity"].back()["actor"], Json::parse(R"({"type": "agent", "id": "bot-7"})"));
  EXPECT_NE(ticket["activity"].back()["body"].get<std::string>().find("Looks fixed."), std::string::npos);

  EXPECT_FALSE(edit(t.key, {"--archive"})["archivedAt"].is_null());
  ticket = edit(t.key, {"--unarchive"});
  EXPECT_TRUE(!ticket.contains("archivedAt") || ticket["archivedAt"].is_null()) << ticket;
}

TEST_F(TicketEditTest, RefusalsLeaveTheFileAsItWas) {
  Seeded t = seed();
  const std::string before = read_file(ticket_file(t.key));
  const std::string disabled_start =
      "This project has not enabled the start property, so a ticket in it carries no start. Turn it on in Settings "
      "under Ticket properties, or in .tarnwick/tarnwick.yaml under properties.start.enabled.";
  const std::string quoted0 = "\"" + t.items[0] + "\"";
  struct Case {
    Args args;
    std::string code;
    std::string message;  // empty: only the code is checked
  };
  const Case cases[] = {
      {{"--clear-labels", "--label", "bug"}, "parse_failed", "--clear-labels and --label disagree"},
      {{"--label", "ux"},
       "parse_failed",
       "The label \"ux\" is not defined in this project. Define it first with: tarnwick label add --slug ux --name "
       "<name>"},
      {{"--archive", "--unarchive"}, "parse_failed", "--archive and --unarchive disagree"},
      {{"--due", "2026-01-01", "--clear-due"}, "parse_failed", "--due and --clear-due disagree"},
      // Clearing a property the project has off is refused like setting it.
      {{"--clear-start"}, "parse_failed", disabled_start},
      {{"--start", "2026-01-01"}, "parse_failed", disabled_start},
      {{"--due", "soon"}, "parse_failed", ""},
      {{"--after", "ck_1"}, "parse_failed", "--after needs --move-item"},
      {{"--edit-item", "ck_1"}, "parse_failed", "--edit-item needs --item-text"},
      {{"--item-text", "x"}, "parse_failed", "--item-text needs --edit-item"},
      // Two parts that undo or void each other on one item: the edit would be
      // recorded though the checklist ends as it was.
      {{"--check", t.items[0], "--uncheck", t.items[0]},
       "parse_failed",
       "--check and --uncheck disagree on " + quoted0},
      {{"--remove-item", t.items[0], "--check", t.items[0]},
       "parse_failed",
       "--remove-item and --check disagree on " + quoted0},
      {{"--remove-item", t.items[0], "--uncheck", t.items[0]},
       "parse_failed",
       "--remove-item and --uncheck disagree on " + quoted0},
      {{"--remove-item", t.items[0], "--edit-item", t.items[0], "--item-text", "x"},
       "parse_failed",
       "--remove-item and --edit-item disagree on " + quoted0},
      {{"--remove-item", t.items[0], "--move-item", t.items[0], "--after", t.items[1]},
       "parse_failed",
       "--remove-item and --move-item disagree on " + quoted0},
      {{"--status", "closed"}, "parse_failed", ""},
      {{"--title", "a", "--title", "b"}, "parse_failed", "--title was given more than once"},
      // The store's refusals pass through unchanged.
      {{}, "parse_failed", "An edit has to change something"},
      {{"--check", "ck_00000000"}, "", ""},
      {{"--comment", "<!-- /tarnwick:event -->"}, "parse_failed", ""},
      {{"--comment", "x", "--agent-id", " "}, "parse_failed", "--agent-id is a single non-empty line"},
  };
  for (const Case& c : cases) {
    Args args = {"ticket", "edit", t.key};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    Json error = failure(args);
    if (!c.code.empty()) {
      EXPECT_EQ(error["code"], c.code) << error;
    }
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message) << error;
    }
    EXPECT_EQ(read_file(ticket_file(t.key)), before);
  }
}

// A text saved on Windows comes with CRLF line endings, which a ticket file
// cannot hold: the refusal names the text given, not the ticket's file, and
// neither a key nor the file is touched.
TEST_F(TicketEditTest, CrlfTextsAreRefusedByTheirOwnName) {
  Seeded t = seed();
  const std::string before = read_file(ticket_file(t.key));
  const std::vector<std::string> folders = ticket_folders();
  write_file(dir_ / "windows.md", "First line.\r\nSecond line.\r\n");
  const std::string description =
      "The description has CRLF line endings; Tarnwick v0 writes LF files. Convert the line endings and try again.";
  const std::string comment =
      "The comment has CRLF line endings; Tarnwick v0 writes LF files. Convert the line endings and try again.";
  struct Case {
    Args args;
    std::string message;
  };
  const Case cases[] = {
      {{"ticket", "create", "--title", "T", "--description", "a\r\nb"}, description},
      {{"ticket", "create", "--title", "T", "--description-file", (dir_ / "windows.md").string()}, description},
      {{"ticket", "create", "--title", "T", "--checklist", "a\r\nb"}, "A checklist item is a single line of text"},
      {{"ticket", "edit", t.key, "--description", "a\r\nb"}, description},
      {{"ticket", "edit", t.key, "--description-file", (dir_ / "windows.md").string()}, description},
      {{"ticket", "edit", t.key, "--comment", "c1\r\nc2"}, comment},
      {{"ticket", "edit", t.key, "--title", "New", "--comment", "c1\r\nc2"}, comment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Json error = failure(c.args);
    EXPECT_EQ(error["code"], "parse_failed") << error;
    EXPECT_EQ(error["message"], c.message) << error;
  }
  EXPECT_EQ(read_file(ticket_file(t.key)), before);
  EXPECT_EQ(ticket_folders(), folders);

  // A carriage return of its own is no line ending: it is kept.
  EXPECT_EQ(edit(t.key, {"--description", "a\rb"})["description"], "a\rb");
}

TEST_F(TicketEditTest, AMissingTicketIsReportedBeforeTheAuthor) {
  Json error = failure({"ticket", "edit", "TW-99a", "--comment", "x", "--agent-id", " "});
  EXPECT_EQ(error["code"], "ticket_not_found") << error;
  error = failure({"ticket", "edit", "tw-1", "--comment", "x"});
  EXPECT_EQ(error["message"], "Ticket key is outside the allowed key grammar") << error;
}

TEST_F(TicketCommandsTest, ListAndShowIncludeTicketsThatDoNotParse) {
  std::string first = create("First");
  std::string second = create("Second", {"--label", "docs"});
  fs::create_directories(tickets() / "TW-3x");
  write_file(ticket_file("TW-3x"), "not a ticket\n");
  // A folder of another project's key is listed, not read as this project's.
  fs::create_directories(tickets() / "XY-1a");
  fs::copy_file(ticket_file(first), ticket_file("XY-1a"));

  ToolRun listed = tool({"ticket", "list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  Json rows = Json::parse(listed.out);
  ASSERT_EQ(rows.size(), 4u) << rows;
  // In the order of the paths.
  EXPECT_EQ(rows[0]["key"], first);
  EXPECT_EQ(rows[1]["key"], second);
  EXPECT_EQ(rows[2]["key"], "TW-3x");
  EXPECT_EQ(rows[3]["key"], "XY-1a");
  EXPECT_EQ(rows[0]["state"], "indexed");
  EXPECT_EQ(rows[1]["labels"], Json::parse(R"(["docs"])"));
  EXPECT_EQ(rows[2]["state"], "degraded");
  EXPECT_EQ(rows[2]["byteLength"], 13);
  EXPECT_EQ(rows[3]["state"], "degraded");
  EXPECT_EQ(rows[0]["contentHash"], ok({"ticket", "show", first})["contentHash"]);

  Json degraded = ok({"ticket", "show", "TW-3x"});
  EXPECT_FALSE(degraded.contains("ticket")) << degraded;
  EXPECT_TRUE(degraded["diagnostic"].contains("message")) << degraded;
  EXPECT_EQ(degraded["raw"], "not a ticket\n");
  // And it is not written to.
  Json refused = failure({"ticket", "edit", "TW-3x", "--title", "x"});
  EXPECT_EQ(read_file(ticket_file("TW-3x")), "not a ticket\n");
  EXPECT_NE(refused["code"], "internal");

  EXPECT_EQ(failure({"ticket", "show", "TW-4a"})["code"], "ticket_not_found");
}

// Something in place of a ticket's file is named by what it is: nothing
// leads out of the project, and "escapes" would send the user looking for a
// link that is not there.
TEST_F(TicketCommandsTest, ShowAndEditSayWhatStandsInPlaceOfTheTicketFile) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> put;
  };
  const Case cases[] = {
      {"a named pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
      {"a socket", [](const fs::path& file) { bound_socket(file); }},
      {"a link to a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
      {"a link to a folder", [](const fs::path& file) { fs::create_directory_symlink(file.parent_path(), file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = create("Replaced");
    fs::remove(ticket_file(key));
    c.put(ticket_file(key));
    for (const Args& args : {Args{"ticket", "show", key}, Args{"ticket", "edit", key, "--title", "x"}}) {
      SCOPED_TRACE(args[1]);
      Json error = failure(args);
      EXPECT_EQ(error["code"], "permission_denied") << error;
      EXPECT_EQ(error["message"], "ticket.md of " + key + " is " + c.what + ", not a file") << error;
      EXPECT_EQ(error["context"]["ticketKey"], key) << error;
      EXPECT_EQ(error["recoverable"], false) << error;
    }
  }
}

// A ticket file the user may not read is not "read-only": it says it cannot
// be read. The run is as nobody, for whom mode 000 means unreadable.
TEST_F(TicketCommandsTest, AFileThatMayNotBeReadIsSaidToBeUnreadable) {
  const std::string key = create("Secret");
  for (fs::path p = project_; p != dir_.path().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  for (const auto& entry : fs::recursive_directory_iterator(project_)) {
    fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(ticket_file(key), fs::perms::none);
  ToolOptions nobody = in(dir_.path());
  nobody.unprivileged = true;
  for (const Args& args :
       {Args{"ticket", "show", key}, Args{"ticket", "edit", key, "--title", "x"}, Args{"ticket", "list"}}) {
    SCOPED_TRACE(args[1]);
    Args with_path = args;
    with_path.insert(with_path.end(), {"--path", project_.string()});
    ToolRun result = run_tool(with_path, nobody);
    EXPECT_EQ(result.status, 1);
    Json error = Json::parse(result.err)["error"];
    EXPECT_EQ(error["code"], "permission_denied") << error;
    EXPECT_EQ(error["message"], "Reading ticket failed for ticket.md. The file or the folder it is in cannot be read.")
        << error;
    EXPECT_EQ(error["context"]["cause"], "unreadable") << error;
  }
}

TEST_F(TicketCommandsTest, ListOfAnEmptyUnlistableOrMissingTicketsFolder) {
  ToolRun empty = tool({"ticket", "list"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "[]\n");

  // A folder that is there but cannot be listed is not an empty project. The
  // run is as nobody, who may pass through the tickets folder but not list it.
  for (fs::path p = project_; p != dir_.path().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  for (const auto& entry : fs::recursive_directory_iterator(project_)) {
    fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(tickets(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::remove);
  ToolOptions nobody = in(dir_.path());
  nobody.unprivileged = true;
  ToolRun unlistable = run_tool({"ticket", "list", "--path", project_.string()}, nobody);
  EXPECT_EQ(unlistable.status, 1);
  EXPECT_EQ(unlistable.out, "");
  Json refused = Json::parse(unlistable.err)["error"];
  EXPECT_EQ(refused["code"], "permission_denied") << refused;
  EXPECT_EQ(refused["context"]["path"], tickets().string()) << refused;
  EXPECT_EQ(refused["message"],
            "Listing ticket directories failed for tickets. The file or the folder it is in is "
            "read-only.")
      << refused;

  fs::remove_all(tickets());
  Json error = failure({"ticket", "list"});
  EXPECT_EQ(error["code"], "invalid_project");
  EXPECT_EQ(error["message"], "Project is missing .tarnwick/tickets") << error;
}

TEST_F(TicketCommandsTest, ListReadsLargeProjectsInScanOrder) {
  // Enough tickets for the listing to use several threads.
  std::string first = create("Template");
  const std::string text = read_file(ticket_file(first));
  fs::remove_all(tickets() / first);
  std::vector<std::string> keys;
  for (int i = 1; i <= 700; ++i) {
    std::string key = "TW-" + std::to_string(i) + "a";
    std::string copy = text;
    size_t at = copy.find("key: " + first);
    copy.replace(at, 5 + first.size(), "key: " + key);
    fs::create_directories(tickets() / key);
    write_file(ticket_file(key), copy);
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());  // by path bytes, as the store scans
  Json rows = Json::parse(tool({"ticket", "list"}).out);
  ASSERT_EQ(rows.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(rows[i]["key"], keys[i]) << i;
    ASSERT_EQ(rows[i]["state"], "indexed") << i;
  }
}

TEST_F(TicketCommandsTest, ListStopsAtTheFirstUnreadableFileInScanOrder) {
  // Two unreadable files among enough tickets to be read on several
  // threads: the one the scan meets first is reported, whichever thread
  // failed first. The run is as nobody, for whom mode 000 means unreadable.
  std::string first = create("Template");
  const std::string text = read_file(ticket_file(first));
  fs::remove_all(tickets() / first);
  for (int i = 100; i < 700; ++i) {
    std::string key = "TW-" + std::to_string(i) + "a";
    std::string copy = text;
    copy.replace(copy.find("key: " + first), 5 + first.size(), "key: " + key);
    fs::create_directories(tickets() / key);
    write_file(ticket_file(key), copy);
  }
  for (fs::path p = project_; p != dir_.path().parent_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  for (const auto& entry : fs::recursive_directory_iterator(project_)) {
    fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::others_exec, fs::perm_options::add);
  }
  fs::permissions(ticket_file("TW-250a"), fs::perms::none);
  fs::permissions(ticket_file("TW-650a"), fs::perms::none);

  ToolOptions nobody = in(dir_.path());
  nobody.unprivileged = true;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ToolRun result = run_tool({"ticket", "list", "--path", project_.string()}, nobody);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    Json error = Json::parse(result.err)["error"];
    EXPECT_EQ(error["code"], "permission_denied") << error;
    EXPECT_EQ(error["context"]["path"], ticket_file("TW-250a").string()) << error;
  }
}

}  // namespace
}  // namespace tarnwick::testing
