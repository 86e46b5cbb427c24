// The ticket panel in the real window, under a display (Xvfb): the web view
// has no scroll anchoring of its own, so this is where the panel's own is
// proven. The panel is scrolled to its comments; the command line tool adds
// checklist items above them and changes the description under a held title
// draft, so that the conflict banner comes, then goes by "Reload file". The
// comment in view and the title being edited must stay where they were.
// Then, at the body's top, the description is typed in with the pointer on
// the title (moved through the X server) as the tool renames the ticket:
// the banner comes beside them, and Status, the editor's tabs and its field
// stay where they were, in view and uncovered; once it goes, the body is no
// longer than before.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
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

// Where the comment and the title stood at each step, read after the
// application ended.
struct Outcome {
  bool host = false;
  bool opened = false;
  Json steps = Json::array();   // one {step, comment, title} per step
  Json typing = Json::array();  // what the description's typing looks at: before, with and after the banner
  bool pointed = false;         // the pointer moved onto the title
  std::vector<std::string> written;
} outcome;

std::string key;  // the ticket's key, with the letter the store drew

// The tops of the comment in view and of the title field, to the pixel.
Json tops(const std::string& step) {
  return js(R"(
    const comment = [...document.querySelectorAll(".ticket-panel .timeline-entry")]
      .find((entry) => entry.textContent.includes("Said before 6"));
    const title = document.querySelector(".ticket-panel .panel-title");
    return { step: )" +
            support::dump_json(Json(step)) + R"(,
             comment: comment ? Math.round(comment.getBoundingClientRect().top) : null,
             title: title ? Math.round(title.getBoundingClientRect().top) : null };
  )");
}

// The boxes of what the description's typing looks at, of the body's part in
// view and of the banner ([top, bottom, left, right] each), and the body's
// length.
Json typing_view(const std::string& step) {
  return js(R"(
    const box = (element) => {
      if (!element) return null;
      const r = element.getBoundingClientRect();
      return [r.top, r.bottom, r.left, r.right];
    };
    const panel = document.querySelector(".ticket-panel");
    const body = panel.querySelector(".panel-body");
    const at = body.getBoundingClientRect();
    const watched = {};
    for (const selector of [".rail-row", ".editor-tabs", ".editor-field"]) {
      watched[selector] = box(panel.querySelector(selector));
    }
    return { step: )" +
            support::dump_json(Json(step)) + R"(, watched,
             view: [at.top, at.top + body.clientHeight, at.left, at.left + body.clientWidth],
             banner: box(panel.querySelector(".conflict-banner")), length: body.scrollHeight };
  )");
}

// Moves the pointer of the X server to the middle of the element `selector`
// names; says whether xdotool did.
bool point_at(const std::string& selector) {
  const Json box = js("const r = document.querySelector('" + selector +
                      "').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + "
                      "r.height / 2)]");
  const std::vector<int> origin = testing::view_origin(*the_shell);
  return testing::xdotool("mousemove " + std::to_string(origin[0] + box[0].get<int>()) + " " +
                          std::to_string(origin[1] + box[1].get<int>()));
}

// Types `text` at the end of the field `selector` names, with the keyboard's focus in it.
void type_at_end(const std::string& selector, const std::string& text) {
  js("const field = document.querySelector(" + support::dump_json(Json(selector)) +
     "); field.focus(); field.setSelectionRange(field.value.length, field.value.length); "
     "document.execCommand('insertText', false, " +
     support::dump_json(Json(text)) + "); return true");
}

// Waits until the page shows what `ready` (a script's condition) names, then
// for two frames, so that the layout has settled.
bool shows(const std::string& ready) {
  return eventually([&] { return js("return Boolean(" + ready + ")") == true; }, 20s) &&
         js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true") == true;
}

// Takes a picture of the window with the banner up, to look at, then chooses
// "Reload file"; says whether the banner went.
bool picture_and_reload(const std::string& picture) {
  g_spawn_command_line_sync(("import -window root " + picture).c_str(), nullptr, nullptr, nullptr, nullptr);
  js(R"(
    [...document.querySelectorAll(".conflict-banner button")].find((b) => b.textContent === "Reload file").click();
    return true;
  )");
  return shows("!document.querySelector('.ticket-panel .conflict-banner')");
}

void drive() {
  outcome.host = eventually([] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!outcome.host) return the_shell->quit(1);
  const std::string card = "document.querySelector('[data-ticket-key=\"" + key + "\"]')";
  if (!shows(card)) return the_shell->quit(1);
  // The one-time sheet of the command line tool, when it shows, is skipped.
  js(R"(
    const skip = [...document.querySelectorAll("button")].find((b) => b.textContent === "Skip for now");
    skip?.click();
    return true;
  )");
  js(card + ".click(); return true");
  const std::string comment =
      "[...document.querySelectorAll('.ticket-panel .timeline-entry')]"
      ".find((e) => e.textContent.includes('Said before 6'))";
  if (!shows(comment)) return the_shell->quit(1);
  js("await Promise.all(document.querySelector('.ticket-panel').getAnimations().map((a) => a.finished)); "
     "return true");
  js(comment + ".scrollIntoView({ block: 'center' }); return true");
  shows("true");
  outcome.opened = true;
  outcome.steps.push_back(tops("opened"));

  const std::string rows = "document.querySelectorAll('.ticket-panel .checklist-row').length";
  for (int n = 1; n <= 3; ++n) {
    outcome.written.push_back(run_tool(
        {"ticket", "edit", key, "--add-checklist", "Agent step " + std::to_string(n), "--agent-id", "scribe"}));
    if (!shows(rows + " === " + std::to_string(2 + n))) return the_shell->quit(1);
    outcome.steps.push_back(tops("item " + std::to_string(n)));
  }

  // A title draft held while the description changes outside: the banner comes.
  type_at_end(".ticket-panel .panel-title", " (draft)");
  shows("true");
  outcome.steps.push_back(tops("draft"));
  outcome.written.push_back(
      run_tool({"ticket", "edit", key, "--description", "Agreed again.", "--agent-id", "scribe"}));
  if (!shows("document.querySelector('.ticket-panel .conflict-banner')")) return the_shell->quit(1);
  outcome.steps.push_back(tops("banner"));
  if (!picture_and_reload("/tmp/flows-window-anchor-banner.png")) return the_shell->quit(1);
  outcome.steps.push_back(tops("reloaded"));

  // The description typed in at the body's top, the pointer on the title, as the ticket is renamed outside.
  js(R"js(
    document.querySelector(".ticket-panel .panel-body").scrollTop = 0;
    document.querySelector(".ticket-panel button[aria-label='Edit description']").click();
    return true;
  )js");
  if (!shows("document.querySelector('.ticket-panel .editor-field')")) return the_shell->quit(1);
  type_at_end(".ticket-panel .editor-field", " Mine too.");
  outcome.pointed =
      point_at(".ticket-panel .panel-title") && shows("document.querySelector('.ticket-panel .panel-title:hover')");
  shows("true");
  outcome.typing.push_back(typing_view("typing"));
  outcome.written.push_back(run_tool({"ticket", "edit", key, "--title", "Renamed outside", "--agent-id", "scribe"}));
  if (!shows("document.querySelector('.ticket-panel .conflict-banner')")) return the_shell->quit(1);
  outcome.typing.push_back(typing_view("banner"));
  if (!picture_and_reload("/tmp/flows-window-anchor-banner-typing.png")) return the_shell->quit(1);
  outcome.typing.push_back(typing_view("reloaded"));
  the_shell->quit(0);
}

TEST(PanelAnchorWindowTest, OutsideChangesAboveTheCommentsAndTheBannerMoveNothingInView) {
  ASSERT_EQ(run_tool({"project", "init", "--name", "Anchor", "--key", "AN"}).substr(0, 6), "exit 0");
  std::vector<std::string> create{
      "ticket",      "create",         "--title",     "Talked over at length", "--description", "What we agreed on.",
      "--checklist", "Read the notes", "--checklist", "Write the plan"};
  const std::string created = run_tool(create);
  std::smatch found;
  ASSERT_TRUE(std::regex_search(created, found, std::regex("\"key\": \"(AN-1[a-z])\""))) << created;
  key = found[1];
  for (int n = 1; n <= 12; ++n) {
    ASSERT_EQ(run_tool({"ticket", "edit", key, "--comment", "Said before " + std::to_string(n)}).substr(0, 6),
              "exit 0");
  }

  shell::GtkShellOptions options = desktop::shell_options();
  options.opener = std::make_shared<testing::NoOpener>();
  shell::GtkShell shell(std::move(options));
  the_shell = &shell;
  std::thread driver(drive);
  const int status = shell.run_application();
  driver.join();
  the_shell = nullptr;
  ASSERT_TRUE(outcome.host) << "the page never got its host";
  ASSERT_TRUE(outcome.opened) << "the panel never showed the comment";
  for (const std::string& written : outcome.written) EXPECT_EQ(written.substr(0, 6), "exit 0") << written;
  EXPECT_EQ(status, 0) << outcome.steps.dump();
  ASSERT_EQ(outcome.steps.size(), 7u) << outcome.steps.dump();
  const Json first = outcome.steps[0];
  ASSERT_TRUE(first["comment"].is_number()) << first.dump();
  for (const Json& step : outcome.steps) {
    EXPECT_EQ(step["comment"], first["comment"]) << step.dump();
    EXPECT_EQ(step["title"], first["title"]) << step.dump();
  }

  EXPECT_TRUE(outcome.pointed) << "the pointer never came onto the title";
  ASSERT_EQ(outcome.typing.size(), 3u) << outcome.typing.dump();
  const Json& typing = outcome.typing[0];
  const Json& banner = outcome.typing[1];
  const Json& box = banner["banner"];
  const Json& view = banner["view"];
  ASSERT_TRUE(box.is_array()) << banner.dump();
  EXPECT_TRUE(box[0].get<double>() >= view[0].get<double>() - 0.5 &&
              box[1].get<double>() <= view[1].get<double>() + 0.5)
      << "the banner is in view: " << banner.dump();
  for (const auto& [selector, was] : typing["watched"].items()) {
    const Json& is = banner["watched"][selector];
    ASSERT_TRUE(was.is_array() && is.is_array()) << selector << " " << outcome.typing.dump();
    EXPECT_NEAR(is[0].get<double>(), was[0].get<double>(), 0.5) << selector << " stays where it was";
    EXPECT_TRUE(is[0].get<double>() >= view[0].get<double>() - 0.5 && is[0].get<double>() < view[1].get<double>())
        << selector << " stays in view: " << banner.dump();
    const bool covered = is[0].get<double>() < box[1].get<double>() && box[0].get<double>() < is[1].get<double>() &&
                         is[2].get<double>() < box[3].get<double>() && box[2].get<double>() < is[3].get<double>();
    EXPECT_FALSE(covered) << selector << " is under the banner: " << banner.dump();
  }
  EXPECT_LE(outcome.typing[2]["length"].get<double>(), typing["length"].get<double>())
      << "room is left once the banner has gone: " << outcome.typing.dump();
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
  g_setenv("XDG_DATA_HOME", tarnwick::folders.data_home.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (top / "config").c_str(), TRUE);
  g_unsetenv("TARNWICK_EXIT_AFTER_FIRST_PROBE");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
