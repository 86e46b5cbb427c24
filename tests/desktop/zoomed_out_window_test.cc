// The page far zoomed out in the real window, under a display (Xvfb). Below
// 75 % the web view keeps text at a least size while the boxes around it go
// on shrinking, so text is drawn larger than the boxes were made for. At each
// zoom step the page must lay out as at 100 %: a project's name in the
// sidebar whole where the row has room for it, the sidebar's actions whole,
// a ticket's key on one line inside its row, and label chips with their text
// inside them, in the list and on the board's cards.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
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

// What the page drew at each level, read after the application ended.
struct Outcome {
  bool ready = false;
  Json seen = Json::array();  // one {level, view, faults} per level and view
} outcome;

// Every text the page draws cut or out of its box, as a list of what and
// why: names and actions of the sidebar cut, keys wrapped or out of their
// row, label chips whose text runs out of the chip or out of the line that
// clips them.
constexpr char kFaults[] = R"(
  const faults = [];
  const cut = (element) => element.scrollWidth > element.clientWidth + 0.5;
  const inside = (inner, outer) =>
    inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5 &&
    inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5;
  const textBox = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return { box: range.getBoundingClientRect(), lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size };
  };
  for (const name of document.querySelectorAll(".side-panel .project-name"))
    if (cut(name)) faults.push(`name cut: ${name.textContent}`);
  for (const action of document.querySelectorAll(".side-panel-actions button"))
    if (cut(action)) faults.push(`action cut: ${action.textContent}`);
  for (const key of document.querySelectorAll(".list-row .list-row-key, .ticket-row .ticket-key")) {
    const row = key.closest(".list-row, .ticket-row").getBoundingClientRect();
    const text = textBox(key);
    if (text.lines > 1) faults.push(`key wrapped: ${key.textContent}`);
    if (!inside(text.box, row)) faults.push(`key out of its row: ${key.textContent}`);
  }
  for (const chip of document.querySelectorAll(".list-row .label-chip, .ticket-row .label-chip")) {
    // The line that holds the chips clips them: the text must lie inside it and inside the chip.
    const line = chip.closest(".list-row-trail, .ticket-meta, .card-second").getBoundingClientRect();
    const box = chip.getBoundingClientRect();
    if (box.width === 0 || box.top >= line.bottom) continue;  // given way whole, out of sight
    const text = textBox(chip.querySelector(".label-chip-name")).box;
    const name = chip.textContent;
    if (text.bottom > box.bottom + 0.5 || text.top < box.top - 0.5) faults.push(`chip text out of its chip: ${name}`);
    if (box.bottom > line.bottom + 0.5) faults.push(`chip cut at the bottom: ${name}`);
  }
  return faults;
)";

// Sets the zoom through the page's own keys (Ctrl+0, then Ctrl+- as often as
// asked) and waits until the page is as wide as the level makes it (the
// window's outer width is its own, unzoomed).
bool zoom_to(int steps_out, int level) {
  window.js(
      "document.dispatchEvent(new KeyboardEvent('keydown', { key: '0', code: 'Digit0', ctrlKey: true, bubbles: true "
      "})); "
      "return true");
  for (int step = 0; step < steps_out; ++step) {
    window.js(
        "document.dispatchEvent(new KeyboardEvent('keydown', { key: '-', code: 'Minus', ctrlKey: true, bubbles: true "
        "})); return true");
  }
  const std::string width = "Math.round(window.outerWidth * 100 / " + std::to_string(level) + ")";
  return window.shows("Math.abs(innerWidth - " + width + ") <= 2");
}

bool show_view(const std::string& view) {
  window.js("[...document.querySelectorAll('.view-switch button')].find((b) => b.textContent.includes('" + view +
            "')).click(); return true");
  return window.shows(view == "List" ? "document.querySelector('.issue-list .list-row')"
                                     : "document.querySelector('.board .ticket-row')");
}

void drive() {
  outcome.ready = testing::program_page_ready(window.shell(), "document.querySelector('[data-ticket-key]')");
  if (!outcome.ready) return window.quit(1);
  // 100 %, then 67 % (four steps out) and 50 % (five), in the window as it
  // opens; then 50 % in the narrowest window with settings open, where a
  // row has the least room.
  const struct {
    int steps;
    int level;
    int width;
    bool settings;
  } levels[] = {{0, 100, 1180, false}, {4, 67, 1180, false}, {5, 50, 1180, false}, {5, 50, 760, true}};
  for (const auto& each : levels) {
    testing::on_main<bool>([&] {
      gtk_window_resize(window.shell().window(), each.width, 620);
      return true;
    });
    if (!window.shows("window.outerWidth === " + std::to_string(each.width))) return window.quit(1);
    if (!zoom_to(each.steps, each.level)) return window.quit(1);
    if (each.settings) {
      window.js(
          "document.dispatchEvent(new KeyboardEvent('keydown', { key: ',', code: 'Comma', ctrlKey: true, bubbles: true "
          "})); return true");
      if (!window.shows("document.querySelector('.settings-panel')")) return window.quit(1);
    }
    for (const std::string view : {"List", "Board"}) {
      if (!show_view(view)) return window.quit(1);
      Json seen = Json::object();
      seen["level"] = each.level;
      seen["width"] = each.width;
      seen["view"] = view;
      seen["faults"] = window.js(kFaults);
      outcome.seen.push_back(seen);
      const std::string shot = "import -window root /tmp/flows-window-zoom-" + std::to_string(each.level) + "-" +
                               std::to_string(each.width) + "-" + view + ".png";
      g_spawn_command_line_sync(shot.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  zoom_to(0, 100);
  window.quit(0);
}

TEST(ZoomedOutWindowTest, LaysOutFarZoomedOutAsAtActualSize) {
  ASSERT_EQ(window.tool({"project", "init", "--name", "Bridgewater", "--key", "BW"}).substr(0, 6), "exit 0");
  ASSERT_EQ(window.tool({"label", "add", "--slug", "infrastructure", "--name", "Infrastructure work"}).substr(0, 6),
            "exit 0");
  ASSERT_EQ(window.tool({"label", "add", "--slug", "customer", "--name", "Customer facing"}).substr(0, 6), "exit 0");
  // Sixteen tickets, so that keys run to two digits, each with a long title
  // that leaves the key no room to spare, both labels and a checklist.
  for (int n = 1; n <= 16; ++n) {
    const std::string made = window.tool(
        {"ticket", "create", "--title",
         "Migrate the build cache to the shared volume and tell every team what it means, step " + std::to_string(n),
         "--label", "infrastructure", "--label", "customer", "--priority", n % 2 == 0 ? "p1" : "none", "--checklist",
         "Write it down"});
    ASSERT_EQ(made.substr(0, 6), "exit 0") << made;
  }

  shell::GtkShellOptions options = desktop::shell_options();
  options.opener = std::make_shared<testing::NoOpener>();
  shell::GtkShell shell(std::move(options));
  const int status = window.run(shell, drive);
  ASSERT_TRUE(outcome.ready) << "the page never showed the project";
  EXPECT_EQ(status, 0) << outcome.seen.dump();
  ASSERT_EQ(outcome.seen.size(), 8u) << outcome.seen.dump();
  for (const Json& seen : outcome.seen) {
    EXPECT_EQ(seen["faults"], Json::array()) << seen.dump();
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
