// The ticket panel's checklist in the real window, under a display (Xvfb):
// the web view lays out only the checklist rows in view, and must still draw
// every row in view after one was moved. An item is ticked, moved down with
// Alt+Down while its checkbox has the focus, and then a picture is pasted
// into the comment composer, which takes the focus: each row must still be
// drawn, none skipped by the web view while it is in sight.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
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

testing::ProgramWindow window(TARNWICK_CLI_BINARY);

// What each checklist row is as drawn, read after the application ended.
struct Outcome {
  bool ready = false;
  bool opened = false;
  bool moved = false;
  bool attached = false;
  Json rows;  // [{text, inView, skipped}] once the composer has the focus
} outcome;

std::string key;

// The rows of the panel's checklist: their text, whether they lie inside the
// panel's scroller as it is shown, and whether the web view skips drawing
// their content.
constexpr char kRows[] = R"(
  const scroller = document.querySelector(".ticket-panel .checklist").closest(".panel-body") ??
    document.querySelector(".ticket-panel");
  const view = scroller.getBoundingClientRect();
  return [...document.querySelectorAll(".ticket-panel .checklist-row")].map((row) => {
    const box = row.getBoundingClientRect();
    const text = row.querySelector(".checklist-text");
    return {
      text: text.textContent,
      inView: box.top >= view.top && box.bottom <= view.bottom && box.height > 0,
      skipped: !text.checkVisibility({ contentVisibilityAuto: true }),
    };
  });
)";

void drive() {
  const std::string card = "document.querySelector('[data-ticket-key=\"" + key + "\"]')";
  outcome.ready = testing::program_page_ready(window.shell(), card);
  if (!outcome.ready) return window.quit(1);
  window.js(card + ".click(); return true");
  const std::string rows = "document.querySelectorAll('.ticket-panel .checklist-row')";
  if (!window.shows(rows + ".length === 3")) return window.quit(1);
  window.js(
      "await Promise.all(document.querySelector('.ticket-panel').getAnimations().map((a) => a.finished)); "
      "return true");
  outcome.opened = true;

  // Tick the first item; its checkbox keeps the focus.
  window.js(rows + "[0].querySelector('input[type=checkbox]').focus(); " + rows +
            "[0].querySelector('input[type=checkbox]').click(); return true");
  if (!window.shows(rows + "[0].classList.contains('checked') && " +
                    "document.querySelector('.ticket-panel .disk-path')?.textContent.startsWith('✓')"))
    return window.quit(1);
  // Alt+Down on the focused checkbox: the row moves under the next one, the focus with it.
  window.js(R"(
    document.activeElement.dispatchEvent(new KeyboardEvent("keydown", {
      key: "ArrowDown", code: "ArrowDown", altKey: true, bubbles: true, cancelable: true,
    }));
    return true;
  )");
  outcome.moved = window.shows(rows + "[1].textContent.includes('Read the notes') && " + rows +
                               "[1].contains(document.activeElement)");
  if (!outcome.moved) return window.quit(1);

  // A picture pasted into the composer: the focus goes there and the file is attached.
  window.js(R"(
    const bytes = Uint8Array.from(
      atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="),
      (c) => c.charCodeAt(0));
    const files = new DataTransfer();
    files.items.add(new File([bytes], "pixel.png", { type: "image/png" }));
    const composer = document.querySelector(".ticket-panel .composer-input");
    composer.focus();
    composer.dispatchEvent(new ClipboardEvent("paste", { clipboardData: files, bubbles: true, cancelable: true }));
    return true;
  )");
  outcome.attached =
      window.shows("document.querySelector('.ticket-panel .composer-input').value.includes('pixel.png)')");
  if (!outcome.attached) return window.quit(1);
  outcome.rows = window.js(kRows);
  g_spawn_command_line_sync("import -window root /tmp/flows-window-checklist.png", nullptr, nullptr, nullptr, nullptr);
  window.quit(0);
}

TEST(ChecklistWindowTest, ARowMovedWithTheFocusIsStillDrawnWhenTheFocusLeaves) {
  ASSERT_EQ(window.tool({"project", "init", "--name", "Checklist", "--key", "CL"}).substr(0, 6), "exit 0");
  const std::string created =
      window.tool({"ticket", "create", "--title", "Plan the move", "--checklist", "Read the notes", "--checklist",
                   "Write the plan", "--checklist", "Ask for review"});
  std::smatch found;
  ASSERT_TRUE(std::regex_search(created, found, std::regex("\"key\": \"(CL-1[a-z])\""))) << created;
  key = found[1];

  shell::GtkShellOptions options = desktop::shell_options();
  options.opener = std::make_shared<testing::NoOpener>();
  shell::GtkShell shell(std::move(options));
  const int status = window.run(shell, drive);
  ASSERT_TRUE(outcome.ready) << "the page never showed the project";
  ASSERT_TRUE(outcome.opened) << "the panel never showed the checklist";
  ASSERT_TRUE(outcome.moved) << "Alt+Down did not move the item";
  ASSERT_TRUE(outcome.attached) << "the pasted picture was not attached";
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(outcome.rows.is_array()) << outcome.rows.dump();
  ASSERT_EQ(outcome.rows.size(), 3u) << outcome.rows.dump();
  for (const Json& row : outcome.rows) {
    EXPECT_TRUE(row["inView"].get<bool>()) << row.dump();
    EXPECT_FALSE(row["skipped"].get<bool>()) << "drawn blank: " << row.dump();
  }
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tarnwick::testing::TempDir top;
  if (!tarnwick::window.ready_below(top.path())) return 1;
  return RUN_ALL_TESTS();
}
