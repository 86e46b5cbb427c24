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
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "config/app_config.h"
#include "desktop/embedded_assets.h"
#include "lib/invoke.h"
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

// Runs `job` on the main thread and waits for it.
template <typename T>
T on_main(std::function<T()> job) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
  std::future<T> done = task->get_future();
  auto* held = new std::shared_ptr<std::packaged_task<T()>>(task);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (**static_cast<std::shared_ptr<std::packaged_task<T()>>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<std::packaged_task<T()>>*>(data); });
  return done.get();
}

// Runs `body` as an async function in the page and gives its value as JSON
// ("exception: ..." when it threw).
Json js(const std::string& body) {
  auto answer = std::make_shared<std::promise<Json>>();
  std::future<Json> value = answer->get_future();
  on_main<bool>([&body, answer] {
    webkit_web_view_call_async_javascript_function(
        the_shell->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<std::shared_ptr<std::promise<Json>>*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) {
            (*answer)->set_value(std::string("exception: ") + (error ? error->message : "?"));
            if (error) g_error_free(error);
          } else {
            gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            (*answer)->set_value(support::parse_json(json ? json : "null").value_or(Json("unparsable")));
            g_free(json);
            g_object_unref(value);
          }
          delete answer;
        },
        new std::shared_ptr<std::promise<Json>>(answer));
    return true;
  });
  if (value.wait_for(30s) != std::future_status::ready) return "timed out";
  return value.get();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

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
  the_shell = &shell;
  std::thread driver(drive);
  const int status = shell.run_application();
  driver.join();
  the_shell = nullptr;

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
