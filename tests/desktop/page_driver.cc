/*
 * Starts the application under test, drives its page and gathers what came back as JSON or text. A
 * test first sets up the environment and GTK, then runs the shell on the calling thread while a
 * second thread polls and issues page scripts. Those scripts reach WebKit through on_main, and
 * their results return through a shared promise. Input is sent separately, by xdotool acting on
 * the X screen. The helpers that use on_main need the main loop running and must not be called
 * from the main thread, which would then wait for itself.
 */
#include "page_driver.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include "config/app_config.h"
#include "desktop/embedded_assets.h"
#include "testing/temp_dir.h"

namespace tarnwick::testing {

using support::Json;
using namespace std::chrono_literals;

// The variables are set before GTK starts because GLib remembers the user data and config folders
// from their first lookup. Changing the environment is also only sound while no other thread may
// be reading it, so call this before the application runs.
bool ready_application_below(const std::filesystem::path& top) {
  g_setenv("XDG_DATA_HOME", (top / "data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (top / "config").c_str(), TRUE);
  g_unsetenv("TARNWICK_EXIT_AFTER_FIRST_PROBE");
  if (gtk_init_check(nullptr, nullptr)) return true;
  std::fprintf(stderr, "no display: run under xvfb-run\n");
  return false;
}

int run_driven(shell::GtkShell& shell, shell::GtkShell*& current, void (*drive)()) {
  // Set before the driver thread exists and cleared only after run_with_driver has joined it, so
  // the drive function never sees a null shell.
  current = &shell;
  const int status = run_with_driver(shell, drive);
  current = nullptr;
  return status;
}

Json run_in_page(shell::GtkShell& shell, const std::string& body) {
  // Shared between this call and the WebKit callback: if the wait below gives up first, a late
  // answer still has a live promise to write to.
  auto answer = std::make_shared<std::promise<Json>>();
  std::future<Json> value = answer->get_future();
  on_main<bool>([&shell, &body, answer] {
    webkit_web_view_call_async_javascript_function(
        shell.web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<std::shared_ptr<std::promise<Json>>*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) {
            (*answer)->set_value(std::string("exception: ") + (error ? error->message : "?"));
            if (error) g_error_free(error);
          } else {
            // An undefined value has no JSON text, so it takes the null pointer path and is parsed
            // from "null" on the next line.
            gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            (*answer)->set_value(support::parse_json(json ? json : "null").value_or(Json("unparsable")));
            g_free(json);
            g_object_unref(value);
          }
          // Frees only the heap-held shared_ptr that carried the promise through the C callback;
          // the caller's own reference is unaffected.
          delete answer;
        },
        new std::shared_ptr<std::promise<Json>>(answer));
    return true;
  });
  // Failures come back as JSON strings, so a caller comparing with true or "object" simply sees a
  // mismatch and can poll again.
  if (value.wait_for(30s) != std::future_status::ready) return "timed out";
  return value.get();
}

bool page_shows(shell::GtkShell& shell, const std::string& ready, std::chrono::milliseconds limit) {
  // Boolean() turns any truthy result into true. A condition that throws yields an "exception:
  // ..." string instead, which counts as not ready yet.
  return eventually([&] { return run_in_page(shell, "return Boolean(" + ready + ")") == true; }, limit) &&
         run_in_page(shell,
                     "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true") ==
             true;
}

bool program_page_ready(shell::GtkShell& shell, const std::string& ready) {
  const bool host =
      eventually([&] { return run_in_page(shell, "return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!host || !page_shows(shell, ready)) return false;
  run_in_page(shell, R"(
    const skip = [...document.querySelectorAll("button")].find((b) => b.textContent === "Skip for now");
    skip?.click();
  )");
  return true;
}

std::string run_cli_below(const char* binary, const std::filesystem::path& top, const std::vector<std::string>& words) {
  // Both paths must agree with ready_application_below and ProgramWindow::ready_below, or the tool
  // would work on a different registry or project than the application.
  return run_cli(binary, top / "project", top / "data" / "io.tarnwick.desktop", words);
}

bool ProgramWindow::ready_below(const std::filesystem::path& top) {
  top_ = top;
  std::filesystem::create_directories(top / "project");
  return ready_application_below(top);
}

shell::GtkShellOptions fixture_page_options(std::string title, std::string_view html) {
  shell::GtkShellOptions options;
  options.application_id = "io.tarnwick.desktop.fixture";
  options.product_name = "Tarnwick";
  options.title = std::move(title);
  options.width = 640;
  options.height = 480;
  options.app_scheme = std::string(config::kAppScheme);
  options.app_origin = std::string(config::kEmbeddedOrigin);
  options.start_url = std::string(config::kEmbeddedOrigin) + "/index.html";
  // The shell keeps only a view of its table; each page's stays for the
  // rest of the program (a deque never moves what it holds).
  static std::deque<shell::Asset> pages;
  pages.push_back({"/index.html", "text/html", {reinterpret_cast<const unsigned char*>(html.data()), html.size()}});
  // The table covers just the entry added last, so a shell never serves the page of an earlier
  // call.
  options.assets = shell::AssetTable(&pages.back(), 1);
  // The program's policy, but for the fixture's inline scripts.
  options.content_security_policy = std::string(config::kContentSecurityPolicy) + " 'unsafe-inline'";
  options.host_script = std::string(desktop::host_script());
  options.attachment_base = std::string(config::kAttachmentBase);
  return options;
}

int run_with_driver(shell::GtkShell& shell, const std::function<void()>& drive) {
  // The driver can start before the loop does, since its first idle callback stays queued until
  // run_application dispatches it. Capturing by reference is sound because the join below comes
  // before the return. Quitting should be the last thing drive does: a later on_main call would
  // find no loop to run it, and the join would never finish.
  std::thread driver([&] {
    eventually([&] { return on_main<bool>([&] { return shell.web_view() != nullptr; }); }, 30s);
    drive();
  });
  const int status = shell.run_application();
  driver.join();
  return status;
}

std::string run_cli(const char* binary, const std::filesystem::path& folder, const std::filesystem::path& data_folder,
                    const std::vector<std::string>& words) {
  // Borrows the strings of words, which must stay unchanged until the spawn returns; the closing
  // null marks the end of the list for GLib.
  std::vector<const char*> argv{binary};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  // g_environ_setenv takes over the list it is given and returns the one to use, so only this
  // result is freed.
  gchar** environment = g_environ_setenv(g_get_environ(), "TARNWICK_DATA_DIR", data_folder.c_str(), TRUE);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  GError* error = nullptr;
  std::string outcome;
  // G_SPAWN_DEFAULT does not search PATH, so binary has to be a path to the program.
  if (!g_spawn_sync(folder.c_str(), const_cast<gchar**>(argv.data()), environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                    &out, &err, &status, &error)) {
    outcome = std::string("not started: ") + error->message;
    g_error_free(error);
  } else {
    // A nonzero exit code and death by a signal both become "failed". Standard output comes first
    // and standard error after it, whatever order they were written in.
    outcome = g_spawn_check_wait_status(status, nullptr) ? "exit 0" : "failed";
    outcome += std::string("\n") + (out ? out : "") + (err ? err : "");
  }
  g_free(out);
  g_free(err);
  g_strfreev(environment);
  return outcome;
}

int run_tests_with_display(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}

int run_project_tests(int argc, char** argv, std::filesystem::path& project) {
  ::testing::InitGoogleTest(&argc, argv);
  // Stays in scope until the tests have run, as the project and the application's data lie below
  // it.
  TempDir top;
  project = top / "project";
  std::filesystem::create_directories(project);
  if (!ready_application_below(top.path())) return 1;
  return RUN_ALL_TESTS();
}

// Checks done before the clock, so even a zero limit gives one try. The deadline is looked at only
// between tries, so a slow done can run past it.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool focus_window(shell::GtkShell& shell) {
  on_main<bool>([&shell] {
    gtk_window_present(shell.window());
    gtk_widget_grab_focus(GTK_WIDGET(shell.web_view()));
    return true;
  });
  // Runs on the calling thread, leaving the main loop free to handle the focus change. The window
  // is found by its title, which must begin with "Tarnwick".
  return xdotool("search --sync --name '^Tarnwick' windowfocus --sync");
}

// The arguments pass through a shell, so callers must quote anything the shell would interpret.
bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

std::vector<int> view_origin(shell::GtkShell& shell) {
  return on_main<std::vector<int>>([&shell] {
    GtkWidget* view = GTK_WIDGET(shell.web_view());
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    // A widget without a window of its own lies at its allocation in its parent's.
    if (!gtk_widget_get_has_window(view)) {
      // For example, a parent window at (100, 50) and an allocation at (0, 37) put the view's
      // corner at (100, 87).
      x += allocation.x;
      y += allocation.y;
    }
    return std::vector<int>{x, y};
  });
}

void screenshot_if_asked(shell::GtkShell& shell, const char* variable, const std::string& name) {
  const char* folder = std::getenv(variable);
  if (folder == nullptr) return;
  // The result is ignored: if an animation never ends, the wait runs into run_in_page's timeout
  // and the screen is captured anyway.
  run_in_page(shell,
              "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); "
              "await Promise.all(document.getAnimations().map((animation) => animation.finished));");
  // The software compositor puts the frame on the X screen a little later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string command = "import -window root '" + std::string(folder) + "/" + name + ".png'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot %s\n", name.c_str());
}

}  // namespace tarnwick::testing
