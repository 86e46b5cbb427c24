// The desktop program's command layer over the real web view transport,
// under a display (Xvfb): the shell built exactly as the program builds it
// (embedded page, setup hook, command table) on a data folder of the test's
// own. The page's host object is driven with scripts; the command line tool
// writes into the open project from outside, as a person would in a
// terminal beside the window.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "desktop/run.h"
#include "page_driver.h"
#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick {
namespace {

using support::Json;
using testing::eventually;
using namespace std::chrono_literals;

// The folders every child and the application itself use, set up by main
// before GTK starts.
struct Folders {
  std::filesystem::path data_home;  // XDG_DATA_HOME
  std::filesystem::path project;
};
Folders folders;

// Runs the command line tool in the project folder, on the desktop's registry.
std::string run_tool(const std::vector<std::string>& words) {
  return testing::run_cli(TARNWICK_CLI_BINARY, folders.project, folders.data_home / "io.tarnwick.desktop", words);
}

shell::GtkShell* the_shell = nullptr;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

// What the page saw, read after the application ended.
struct Outcome {
  bool host = false;
  Json probe;   // {status, body, frames, end}
  Json opened;  // {projectId, status}
  std::string written;
  bool event_arrived = false;
  Json events;  // the project events the page received
  bool row_shown = false;
} outcome;

constexpr char kOutsideTitle[] = "Written outside – ä";

void drive() {
  outcome.host = eventually([] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!outcome.host) return the_shell->quit(1);

  // The diagnostic stream: its frames in order on a channel the page chose,
  // then the end marker.
  outcome.probe = js(R"(
    const host = window.__TARNWICK_HOST__;
    const frames = [];
    let end = null;
    const stop = host.onMessage((m) => {
      if (m.id !== 41) return;
      if (m.kind === "channel") frames.push(m);
      if (m.kind === "channelEnd") end = m;
    });
    const answer = await host.invoke("stream_probe", JSON.stringify({ onEvent: { __channel: 41 } }));
    await new Promise((resolve) => { const check = () => (end ? resolve() : setTimeout(check, 5)); check(); });
    stop();
    return { status: answer.status, body: answer.body, frames, end };
  )");

  // The page listens to project events and opens the project.
  outcome.opened = js(R"(
    const host = window.__TARNWICK_HOST__;
    window.__projectEvents = [];
    host.onMessage((m) => {
      if (m.kind === "event" && m.event === "tarnwick://project-event") window.__projectEvents.push(m.payload);
    });
    await host.invoke("plugin:event|listen", JSON.stringify({ event: "tarnwick://project-event" }));
    const projects = JSON.parse((await host.invoke("list_projects", "{}")).body);
    const projectId = projects[0].id;
    const opened = await host.invoke("open_project", JSON.stringify({ projectId }));
    return { projectId, status: opened.status };
  )");
  if (outcome.opened["status"] != 200) return the_shell->quit(1);

  outcome.written = run_tool({"ticket", "create", "--title", kOutsideTitle});
  outcome.event_arrived = eventually(
      [] {
        return js("return window.__projectEvents.some((e) => e.event.type === 'ticketChanged' && "
                  "e.event.data.ticket.title === " +
                  support::dump_json(Json(kOutsideTitle)) + ")") == true;
      },
      20s);
  outcome.events = js("return window.__projectEvents");
  // The page's own list took the change too.
  outcome.row_shown = eventually(
      [] {
        return js("return document.body.textContent.includes(" + support::dump_json(Json(kOutsideTitle)) + ")") == true;
      },
      10s);
  the_shell->quit(0);
}

std::string text_of(const Json& bytes) {
  std::string text;
  for (const Json& byte : bytes) text += static_cast<char>(byte.get<int>());
  return text;
}

TEST(DesktopCommandsTest, StreamProbeFramesAndAProjectEventAfterTheToolWritesReachThePage) {
  ASSERT_EQ(run_tool({"project", "init", "--name", "Outside writes", "--key", "OUT"}).substr(0, 6), "exit 0");

  shell::GtkShellOptions options = desktop::shell_options();
  options.opener = std::make_shared<testing::NoOpener>();
  shell::GtkShell shell(std::move(options));
  const int status = testing::run_driven(shell, the_shell, drive);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(outcome.host) << "the page never got its host";

  {
    SCOPED_TRACE("stream_probe");
    Json probe = outcome.probe;  // a copy: missing keys read as null
    EXPECT_EQ(probe["status"], 200) << probe.dump();
    EXPECT_EQ(probe["body"], "null");
    ASSERT_EQ(probe["frames"].size(), 5u) << probe.dump();
    const std::vector<std::string> events{"started", "chunk", "chunk", "chunk", "finished"};
    const std::string stream_id = probe["frames"][0]["payload"]["data"]["streamId"].get<std::string>();
    EXPECT_TRUE(std::regex_match(stream_id, std::regex("probe-[0-9a-f]{32}"))) << stream_id;
    for (size_t i = 0; i < 5; ++i) {
      Json& frame = probe["frames"][i];
      EXPECT_EQ(frame["index"], i);
      EXPECT_EQ(frame["payload"]["event"], events[i]) << frame.dump();
      EXPECT_EQ(frame["payload"]["data"]["streamId"], stream_id);
    }
    EXPECT_EQ(probe["frames"][0]["payload"]["data"]["kind"], "architecture-probe");
    const char* chunks[] = {"ordered ", "binary-safe ", "channel\n"};
    for (int i = 0; i < 3; ++i) {
      Json& data = probe["frames"][i + 1]["payload"]["data"];
      EXPECT_EQ(data["sequence"], i);
      EXPECT_EQ(text_of(data["bytes"]), chunks[i]);
    }
    EXPECT_EQ(probe["frames"][4]["payload"]["data"]["exitCode"], 0);
    EXPECT_EQ(probe["end"], Json::parse(R"({"kind":"channelEnd","id":41,"count":5})"));
  }

  {
    SCOPED_TRACE("project event");
    EXPECT_EQ(outcome.opened["status"], 200) << outcome.opened.dump();
    EXPECT_EQ(outcome.written.substr(0, 6), "exit 0") << outcome.written;
    ASSERT_TRUE(outcome.event_arrived) << outcome.events.dump();
    Json changed;
    for (Json envelope : outcome.events) {
      if (envelope["event"]["type"] == "ticketChanged" &&
          envelope["event"]["data"]["ticket"]["title"] == kOutsideTitle) {
        changed = envelope;
      }
    }
    ASSERT_TRUE(changed.is_object());
    EXPECT_EQ(changed["contractVersion"], 1);
    EXPECT_EQ(changed["projectId"], outcome.opened["projectId"]);
    EXPECT_TRUE(changed["sequence"].is_number_unsigned()) << changed.dump();
    Json& data = changed["event"]["data"];
    EXPECT_EQ(data["source"], "external");
    // The first number of the project, with the letter the store drew.
    const std::string key = data["ticket"]["key"].is_string() ? data["ticket"]["key"].get<std::string>() : "";
    EXPECT_TRUE(std::regex_match(key, std::regex("OUT-1[a-z]"))) << key;
    EXPECT_EQ(data["ticket"]["relativePath"], ".tarnwick/tickets/" + key + "/ticket.md");
    EXPECT_TRUE(outcome.row_shown) << "the page's list does not show the new ticket";
  }
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Everything the application and the tool keep goes below one folder of
  // the test's own; the page must not end the program after its first probe.
  tarnwick::testing::TempDir top;
  tarnwick::folders.data_home = top / "data";
  tarnwick::folders.project = top / "project";
  std::filesystem::create_directories(tarnwick::folders.project);
  if (!tarnwick::testing::ready_application_below(top.path())) return 1;
  return RUN_ALL_TESTS();
}
