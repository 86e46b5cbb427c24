// Where the focus and the keys go in the real window under a display (Xvfb),
// with the program's own shell, page and command layer on a seeded project,
// driven through the X server (xdotool, xclip) as a person would:
// - a card moved with S, Down, Enter and put back with Ctrl+Z keeps the focus,
//   and j moves on from it;
// - a create refused because the tickets folder cannot be written brings
//   quick create back with the focus on its title: Tab stays in the form and
//   Escape closes it;
// - Escape after a right click on quick create's header closes it;
// - an image put on the X clipboard and pasted into quick create's
//   description is held for the new ticket.
//
// The refusal: tests run as root, for whom no permission bit refuses a
// write, so the tickets folder is made immutable (chattr +i), which refuses
// root too with the same error a folder the user cannot write gives.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
using testing::on_main;
using testing::xdotool;
using namespace std::chrono_literals;

testing::ProgramWindow window(TARNWICK_CLI_BINARY);
std::filesystem::path project_folder;
std::filesystem::path scratch;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Runs the tool on the project before the application starts; says whether it succeeded.
bool run_tool(const std::vector<std::string>& words) { return window.tool(words).starts_with("exit 0"); }

Json js(const std::string& body) { return window.js(body); }

// Presses keys into the focused window and waits for the page to show `shown`.
bool press(const std::string& keys, const std::string& shown) {
  return xdotool("key --delay 60 " + keys) && eventually([&] { return js("return " + shown) == true; });
}

// With TARNWICK_WINDOW_FOCUS_SHOTS naming a folder, the screen as it is now
// goes there as `name`.png, to look at.
void screenshot(const std::string& name) {
  testing::screenshot_if_asked(window.shell(), "TARNWICK_WINDOW_FOCUS_SHOTS", name);
}

// Clicks `button` (1 left, 3 right) on the middle of the first element `selector` finds.
bool click(const std::string& selector, int button) {
  const Json middle = js("const box = document.querySelector(" + support::dump_json(Json(selector)) +
                         ")?.getBoundingClientRect(); "
                         "return box ? { x: Math.round(box.left + box.width / 2), "
                         "y: Math.round(box.top + box.height / 2) } : null;");
  if (!middle.is_object()) return false;
  const std::vector<int> origin = testing::view_origin(window.shell());
  return xdotool("mousemove --sync " + std::to_string(origin[0] + middle["x"].get<int>()) + " " +
                 std::to_string(origin[1] + middle["y"].get<int>()) + " click " + std::to_string(button));
}

constexpr char kActive[] = "document.activeElement";
constexpr char kFormOpen[] = "document.querySelector('form.quick-create-modal') !== null";
constexpr char kFormClosed[] = "document.querySelector('form.quick-create-modal') === null";
constexpr char kTitleFocused[] = "document.activeElement?.classList.contains('quick-create-title') === true";

// The key of the focused card and the status column it is in.
Json focused_card() {
  return js(
      "const card = document.activeElement?.closest('[data-ticket-key]'); "
      "return card ? { key: card.getAttribute('data-ticket-key'), "
      "column: card.closest('.board-column')?.getAttribute('aria-label') ?? null } : null;");
}

struct Outcome {
  bool ready = false;  // the host and the project's cards came
  // The move and its undo.
  Json before_move;
  Json after_move;
  Json after_undo;
  bool restored = false;  // the toast said so
  bool walked = false;    // j moved on from the restored card
  // The refused create.
  bool refused = false;        // its danger toast came
  bool title_focused = false;  // the returned form has the focus on its title
  bool tab_inside = false;     // Tab kept the focus in the form
  bool escape_closed = false;
  // Escape after a right click on the header.
  bool right_click_escape = false;
  // The pasted image.
  bool pasted = false;
  Json held;
} outcome;

void drive() {
  outcome.ready =
      testing::program_page_ready(window.shell(), "document.querySelectorAll('[data-ticket-key]').length >= 3");
  if (!outcome.ready) return window.quit(1);
  if (!testing::focus_window(window.shell())) return window.quit(1);

  // ---- A status move and its undo -------------------------------------------------------
  js("document.querySelector('[data-ticket-key]').focus()");
  outcome.before_move = focused_card();
  const std::string key = outcome.before_move.value("key", "");
  const std::string column = outcome.before_move.value("column", "");
  const std::string on_card =
      "document.activeElement?.getAttribute('data-ticket-key') === " + support::dump_json(Json(key));
  if (press("s", "document.activeElement?.closest('[role=menu]') !== null") &&
      press("Down Return", on_card +
                               " && document.activeElement.closest('.board-column')?.getAttribute('aria-label')"
                               " !== " +
                               support::dump_json(Json(column)))) {
    outcome.after_move = focused_card();
    outcome.restored = press(
        "ctrl+z", "document.querySelector('.toast')?.textContent.includes('" + key + " status restored') === true");
    eventually([&] { return focused_card() == outcome.before_move; }, 3s);
    outcome.after_undo = focused_card();
    screenshot("undone");
    outcome.walked = press("j", std::string(kActive) + "?.hasAttribute('data-ticket-key') && !(" + on_card + ")");
  }

  // ---- A create refused: the tickets folder cannot be written -------------------------
  const std::string tickets = (project_folder / ".tarnwick" / "tickets").string();
  if (run("chattr +i '" + tickets + "'")) {
    if (press("Escape c", kFormOpen) && xdotool("type --delay 40 'Refused here'") &&
        press("ctrl+Return",
              "document.querySelector('.toast')?.textContent.includes('could not be created') === true")) {
      outcome.refused = true;
      eventually([] { return js(std::string("return ") + kFormOpen + " && " + kTitleFocused) == true; }, 3s);
      outcome.title_focused = js(std::string("return ") + kTitleFocused) == true;
      screenshot("refused");
      outcome.tab_inside =
          press("Tab", "document.querySelector('form.quick-create-modal')?.contains(document.activeElement) === true");
      outcome.escape_closed = press("Escape", kFormClosed);
    }
    run("chattr -i '" + tickets + "'");
  }

  // ---- Escape after a right click on quick create's header ----------------------------
  if (press("c", kFormOpen) && click(".quick-create-context", 3)) {
    screenshot("right-click");
    outcome.right_click_escape = press("Escape", kFormClosed);
  }

  // ---- An image pasted from the X clipboard ------------------------------------------
  const std::string image = (scratch / "pasted.png").string();
  const std::string serving = (scratch / "xclip.pid").string();
  if (press("c", kFormOpen) && run("convert -size 12x8 xc:'#3070d0' '" + image + "'") &&
      // Another program owns the clipboard, as a screenshot tool would; it
      // serves it until it is ended by its own process id.
      run("xclip -quiet -selection clipboard -t image/png -i '" + image + "' >/dev/null 2>&1 & echo $! > '" + serving +
          "'") &&
      eventually([] { return run("xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png"); }) &&
      press("Tab", "document.activeElement?.classList.contains('quick-create-description') === true")) {
    outcome.pasted = press("ctrl+v", "document.querySelector('.held-files .attachment-chip') !== null");
    outcome.held =
        js("return [...document.querySelectorAll('.held-files .attachment-chip')].map((chip) => "
           "chip.textContent)");
    screenshot("pasted");
    press("Escape", kFormClosed);
  }
  run("kill $(cat '" + serving + "') 2>/dev/null");
  window.quit(0);
}

TEST(WindowFocusTest, TheFocusFollowsAnUndoneCardStaysInAReturnedCreateAndAPastedImageIsHeld) {
  ASSERT_TRUE(run_tool({"project", "init", "--name", "Window focus", "--key", "WF"}));
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(run_tool({"ticket", "create", "--title", "Ticket " + std::to_string(i)}));

  shell::GtkShell shell(desktop::shell_options());
  const int status = window.run(shell, drive);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(outcome.ready) << "the page never showed the project's cards";

  std::printf("card before the move %s, after it %s, after Ctrl+Z %s\n", outcome.before_move.dump().c_str(),
              outcome.after_move.dump().c_str(), outcome.after_undo.dump().c_str());
  ASSERT_TRUE(outcome.after_move.is_object()) << "S, Down and Enter did not move the focused card";
  EXPECT_TRUE(outcome.restored) << "Ctrl+Z did not restore the status";
  EXPECT_EQ(outcome.after_undo, outcome.before_move) << "the focus did not follow the restored card";
  EXPECT_TRUE(outcome.walked) << "j did not move on from the restored card";

  ASSERT_TRUE(outcome.refused) << "the create in the unwritable folder was not refused";
  EXPECT_TRUE(outcome.title_focused) << "the returned form's title does not have the focus";
  EXPECT_TRUE(outcome.tab_inside) << "Tab left the returned form";
  EXPECT_TRUE(outcome.escape_closed) << "Escape did not close the returned form";

  EXPECT_TRUE(outcome.right_click_escape) << "Escape after a right click on the header left the form open";

  EXPECT_TRUE(outcome.pasted) << "the pasted image was not held; held: " << outcome.held.dump();
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Everything the application and the tool keep goes below one folder of
  // the test's own.
  tarnwick::testing::TempDir top;
  tarnwick::project_folder = top / "project";
  tarnwick::scratch = top / "scratch";
  std::filesystem::create_directories(tarnwick::scratch);
  if (!tarnwick::window.ready_below(top.path())) return 1;
  const int status = RUN_ALL_TESTS();
  // An immutable folder left by a test that stopped half-way would outlive the temporary folder.
  std::system(
      ("chattr -i '" + (tarnwick::project_folder / ".tarnwick" / "tickets").string() + "' 2>/dev/null").c_str());
  return status;
}
