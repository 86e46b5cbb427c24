// The focus the keys move after a pointer was used, in the real window under
// a display (Xvfb): the program's own shell, page and command layer on a
// seeded project, driven through the X server (xdotool) as a person would.
// A click on a card, then Escape, j, Shift+F10 and Down: the menu's focused
// row is lit; Escape, Ctrl+K and Escape again: the card has its ring. The web
// view matches :focus-visible on nothing script focuses once a pointer was
// used, so both stand on what the page does about it.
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

std::filesystem::path project_folder;

// Runs the command line tool in the project folder on the desktop's registry
// (before the application starts); gives whether it succeeded.
bool run_tool(const std::string& arguments) {
  const std::string command = "cd '" + project_folder.string() + "' && TARNWICK_DATA_DIR=\"$XDG_DATA_HOME/" +
                              "io.tarnwick.desktop\" " + TARNWICK_CLI_BINARY + " " + arguments + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

shell::GtkShell* the_shell = nullptr;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

// Presses one key into the focused window and waits for the page to show
// what it did.
bool press(const std::string& key, const std::string& shown) {
  return xdotool("key " + key) && eventually([&] { return js("return " + shown) == true; });
}

// With TARNWICK_KEY_FOCUS_SHOTS naming a folder, the screen as it is now goes
// there as `name`.png, to look at.
void screenshot(const std::string& name) { testing::screenshot_if_asked(*the_shell, "TARNWICK_KEY_FOCUS_SHOTS", name); }

// The focused element as the person sees it: its card or menu row, whether
// the engine matches :focus-visible on it, whether a spread shadow (the ring)
// is drawn round it and, in a menu, whether its row is lit over the menu's
// face.
constexpr char kFocusShown[] = R"js(
  const element = document.activeElement;
  const style = getComputedStyle(element);
  const menu = element.closest("[role=menu]");
  return {
    key: element.getAttribute("data-ticket-key"),
    row: menu === null ? null : element.querySelector(".menu-label")?.textContent ?? null,
    focusVisible: element.matches(":focus-visible"),
    ring: /\b0px 0px 0px [1-9][\d.]*px\b/.test(style.boxShadow),
    shadow: style.boxShadow,
    lit: menu !== null && style.backgroundColor !== "rgba(0, 0, 0, 0)" &&
      style.backgroundColor !== getComputedStyle(menu).backgroundColor,
  };
)js";

struct Outcome {
  bool host = false;
  bool cards = false;
  bool clicked = false;   // the click opened the card's panel
  bool escaped = false;   // Escape closed it, the card focused
  bool walked = false;    // j moved to another card
  bool menu = false;      // Shift+F10 and Down reached the menu's second row
  Json menu_row;          // kFocusShown there
  bool returned = false;  // Escape, Ctrl+K and Escape gave the card back
  Json card;              // kFocusShown there
} outcome;

void drive() {
  outcome.host = eventually([] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!outcome.host) return the_shell->quit(1);
  outcome.cards =
      eventually([] { return js("return document.querySelectorAll('[data-ticket-key]').length >= 3") == true; }, 30s);
  if (!outcome.cards) return the_shell->quit(1);

  if (!testing::focus_window(*the_shell)) return the_shell->quit(1);
  // Where the first card's middle is on the X screen.
  const std::vector<int> origin = testing::view_origin(*the_shell);
  const Json middle = js(R"(
    const card = document.querySelector("[data-ticket-key]");
    const box = card.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  )");
  const int x = origin[0] + middle["x"].get<int>();
  const int y = origin[1] + middle["y"].get<int>();

  outcome.clicked =
      xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1") &&
      eventually([] { return js("return document.querySelector('aside.ticket-panel') !== null") == true; });
  outcome.escaped = outcome.clicked && press("Escape",
                                             "document.querySelector('aside.ticket-panel') === null && "
                                             "document.activeElement === document.querySelector('[data-ticket-key]')");
  const Json first = js("return document.activeElement.getAttribute('data-ticket-key')");
  outcome.walked =
      outcome.escaped &&
      press("j", "document.activeElement.getAttribute('data-ticket-key') !== " + support::dump_json(first) +
                     " && document.activeElement.hasAttribute('data-ticket-key')");
  outcome.menu = outcome.walked && press("shift+F10", "document.activeElement.closest('[role=menu]') !== null") &&
                 press("Down", "document.activeElement.querySelector('.menu-label')?.textContent === 'Priority'");
  if (outcome.menu) outcome.menu_row = js(kFocusShown);
  screenshot("menu");

  outcome.returned = outcome.menu && press("Escape", "document.activeElement.hasAttribute('data-ticket-key')") &&
                     press("ctrl+k", "document.activeElement.getAttribute('aria-label') === 'Command palette input'") &&
                     press("Escape",
                           "document.activeElement.hasAttribute('data-ticket-key') && "
                           "document.querySelector('.command-palette') === null");
  if (outcome.returned) outcome.card = js(kFocusShown);
  screenshot("card");
  the_shell->quit(0);
}

TEST(KeyFocusTest, AfterAClickTheMenuRowTheKeysFocusIsLitAndTheCardTheyReturnToHasItsRing) {
  ASSERT_TRUE(run_tool("project init --name 'Key focus' --key KF"));
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(run_tool("ticket create --title 'Ticket " + std::to_string(i) + "'"));

  shell::GtkShell shell(desktop::shell_options());
  const int status = testing::run_driven(shell, the_shell, drive);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(outcome.host) << "the page never got its host";
  ASSERT_TRUE(outcome.cards) << "the project's cards never showed";
  ASSERT_TRUE(outcome.clicked) << "the click did not open the card's panel";
  ASSERT_TRUE(outcome.escaped) << "Escape did not give the card the focus";
  ASSERT_TRUE(outcome.walked) << "j did not move to another card";
  ASSERT_TRUE(outcome.menu) << "Shift+F10 and Down did not reach the menu's second row";
  std::printf("menu row: %s\ncard: %s\n", outcome.menu_row.dump().c_str(), outcome.card.dump().c_str());
  EXPECT_EQ(outcome.menu_row["lit"], true) << outcome.menu_row.dump();
  ASSERT_TRUE(outcome.returned) << "the palette did not give the card back";
  EXPECT_EQ(outcome.card["focusVisible"], true) << outcome.card.dump();
  EXPECT_EQ(outcome.card["ring"], true) << outcome.card.dump();
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Everything the application and the tool keep goes below one folder of
  // the test's own.
  tarnwick::testing::TempDir top;
  tarnwick::project_folder = top / "project";
  std::filesystem::create_directories(tarnwick::project_folder);
  if (!tarnwick::testing::ready_application_below(top.path())) return 1;
  return RUN_ALL_TESTS();
}
