// The zoom chords end to end, under a display (Xvfb): the real GTK/WebKit
// application with the menu the setup hook installs and the zoom commands
// of the command layer. A key press typed through the X server (xdotool)
// must reach the page once, as the tarnwick://zoom event, and never as a
// key event of the page; the level changes only when the page asks.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "config/app_config.h"
#include "desktop/embedded_assets.h"
#include "lib/invoke.h"
#include "page_driver.h"
#include "shell/state.h"
#include "shell_gtk/shell_gtk.h"
#include "support/json.h"
#include "zoom/zoom.h"
#include "zoom/zoom_menu.h"

namespace tarnwick {
namespace {

using support::Json;
using namespace std::chrono_literals;

constexpr char kTitle[] = "Tarnwick zoom keys";
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><p>zoom</p></body></html>";

const shell::Asset kAssets[] = {
    {"/index.html", "text/html", {reinterpret_cast<const unsigned char*>(kPage.data()), kPage.size()}},
};

shell::GtkShell* the_shell = nullptr;

using testing::eventually;
using testing::on_main;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

int shell_run(const std::string& command) { return std::system(command.c_str()); }

// What the page saw, read after the application ended.
struct Outcome {
  bool host = false;
  Json before;      // innerWidth, listeners installed
  int focus = -1;   // xdotool's status
  Json after_keys;  // {events, keys, width}
  Json level_after_keys;
  Json zoomed;       // the answer of zoom_app
  Json width_after;  // innerWidth once the factor applied
} outcome;

void drive() {
  outcome.host = eventually([] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!outcome.host) return the_shell->quit(1);
  outcome.before = js(R"(
    const host = window.__TARNWICK_HOST__;
    window.__zoomEvents = [];
    window.__keys = [];
    host.onMessage((m) => { if (m.kind === "event" && m.event === "tarnwick://zoom") window.__zoomEvents.push(m.payload); });
    // The Control press itself reaches the page as a key of its own, before
    // the chord is complete; only the keys that carry a meaning count.
    const modifiers = ["Control", "Shift", "Alt", "Meta"];
    window.addEventListener("keydown", (e) => { if (!modifiers.includes(e.key)) window.__keys.push(e.key); }, true);
    const listened = await host.invoke("plugin:event|listen", JSON.stringify({ event: "tarnwick://zoom" }));
    return { status: listened.status, width: window.innerWidth };
  )");
  on_main<bool>([] {
    gtk_window_present(the_shell->window());
    gtk_widget_grab_focus(GTK_WIDGET(the_shell->web_view()));
    return true;
  });
  // One chord, then a plain key that must reach the page: it shows that key
  // events do get there, so the chord's absence means something.
  outcome.focus = shell_run(std::string("xdotool search --sync --name '") + kTitle +
                            "' windowfocus --sync key --delay 50 ctrl+equal a");
  eventually([] { return js("return window.__keys.length") == 1; }, 5s);
  std::this_thread::sleep_for(200ms);
  outcome.after_keys = js("return { events: window.__zoomEvents, keys: window.__keys, width: window.innerWidth }");
  outcome.level_after_keys = the_shell->core().states().get<zoom::Zoom>()->level();
  outcome.zoomed = js(R"(
    const answer = await window.__TARNWICK_HOST__.invoke("zoom_app", JSON.stringify({ intent: "in" }));
    return { status: answer.status, body: answer.body };
  )");
  const Json width = outcome.before["width"];
  eventually([&] { return js("return window.innerWidth") != width; }, 5s);
  outcome.width_after = js("return window.innerWidth");
  the_shell->quit(0);
}

TEST(ZoomKeysTest, OneChordIsOneZoomEventAndNoKeyOfThePage) {
  shell::GtkShellOptions options;
  options.application_id = "io.tarnwick.desktop.zoomkeys";
  options.product_name = "Tarnwick";
  options.title = kTitle;
  options.width = 1000;
  options.height = 700;
  options.app_scheme = std::string(config::kAppScheme);
  options.app_origin = std::string(config::kEmbeddedOrigin);
  options.start_url = std::string(config::kEmbeddedOrigin) + "/index.html";
  options.assets = kAssets;
  options.content_security_policy = std::string(config::kContentSecurityPolicy);
  options.host_script = std::string(desktop::host_script());
  options.attachment_base = std::string(config::kAttachmentBase);
  // The zoom part of the desktop's setup hook.
  options.setup = [](shell::Application& app) -> Status {
    app.states().manage(std::make_shared<zoom::Zoom>());
    TW_ASSIGN_OR_RETURN(shell::Menu menu, zoom::menu_with_zoom(app));
    return app.set_menu(menu);
  };
  options.on_menu_event = [](shell::Application& app, const std::string& item) { zoom::on_menu_event(app, item); };
  options.invoke = lib::invoke_handler;
  shell::GtkShell shell(std::move(options));
  const int status = testing::run_driven(shell, the_shell, drive);

  ASSERT_TRUE(outcome.host) << "the page never got its host";
  EXPECT_EQ(outcome.before["status"], 200);
  ASSERT_EQ(outcome.focus, 0) << "xdotool could not type into the window";
  EXPECT_EQ(outcome.after_keys["events"], Json::array({"in"}));
  EXPECT_EQ(outcome.after_keys["keys"], Json::array({"a"}));
  EXPECT_EQ(outcome.after_keys["width"], outcome.before["width"]);
  EXPECT_EQ(outcome.level_after_keys, 100);
  EXPECT_EQ(outcome.zoomed, Json::parse(R"({"status":200,"body":"110"})"));
  ASSERT_TRUE(outcome.before["width"].is_number() && outcome.width_after.is_number());
  const double before = outcome.before["width"].get<double>();
  const double after = outcome.width_after.get<double>();
  std::printf("zoom: innerWidth %.0f at 100%%, %.0f at 110%% (ratio %.4f)\n", before, after, before / after);
  EXPECT_NEAR(after, before / 1.1, 1.0);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
