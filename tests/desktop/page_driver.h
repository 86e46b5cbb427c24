// Drives the page of a running desktop application from a thread of the
// test's own: the application owns the main thread, so every GTK and WebKit
// call is handed to it through an idle callback and waited for there.
#ifndef TARNWICK_TESTS_DESKTOP_PAGE_DRIVER_H_
#define TARNWICK_TESTS_DESKTOP_PAGE_DRIVER_H_

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell_gtk/shell_gtk.h"
#include "support/json.h"

namespace tarnwick::testing {

// Runs `job` on the main thread and waits for its value.
template <typename T>
T on_main(std::function<T()> job) {
  using Task = std::packaged_task<T()>;
  auto task = std::make_shared<Task>(std::move(job));
  std::future<T> done = task->get_future();
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (**static_cast<std::shared_ptr<Task>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Task>(task), [](gpointer data) { delete static_cast<std::shared_ptr<Task>*>(data); });
  return done.get();
}

// Readies a test of the program's own application: everything it keeps goes
// below `top` (data in top/data, settings in top/config), its page does not
// end it after the first probe, and GTK is started on the display. Says
// whether there is a display.
bool ready_application_below(const std::filesystem::path& top);

// Runs `body` as an async function in the page of `shell`'s web view and
// gives its value as JSON: null for undefined, "exception: ..." when it
// threw, "timed out" after half a minute.
support::Json run_in_page(shell::GtkShell& shell, const std::string& body);

// Waits until `ready` (a script's condition) holds in the page of `shell`,
// then for two frames, so that the layout has settled; false when it never
// held within `limit`.
bool page_shows(shell::GtkShell& shell, const std::string& ready,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// The program's own page ready to be driven: its host object is there,
// `ready` (a script's condition) holds, and the one-time sheet of the
// command line tool, if it showed, was skipped. False when either never came.
bool program_page_ready(shell::GtkShell& shell, const std::string& ready);

// Runs the command line tool `binary` in the folder `top`/project, on the
// registry of the data folder ready_application_below(`top`) gave the program.
std::string run_cli_below(const char* binary, const std::filesystem::path& top, const std::vector<std::string>& words);

// A shell over the page `html`, served from the embedded origin as
// /index.html with the program's host script, in a window titled `title`;
// no setup hook and no command layer. `html` must outlive the shell.
shell::GtkShellOptions fixture_page_options(std::string title, std::string_view html);

// Runs `shell`'s application with `drive` on a thread of its own, started
// once the window and its web view exist (`drive` must end by quitting the
// application); gives the application's exit status.
int run_with_driver(shell::GtkShell& shell, const std::function<void()>& drive);

// run_with_driver for a `drive` without captures: `*current` names the shell
// meanwhile, for `drive` to reach.
int run_driven(shell::GtkShell& shell, shell::GtkShell*& current, void (*drive)());

// The tests' main: GoogleTest over GTK on the display of the environment
// (1 with a line on standard error when there is none).
int run_tests_with_display(int argc, char** argv);

// The main of a test of the program's own application on a project folder:
// GoogleTest, everything the application and the tool keep below a folder
// of the run's own (ready_application_below), `project` set to an empty
// folder there. 1 with a line on standard error when there is no display.
int run_project_tests(int argc, char** argv, std::filesystem::path& project);

// Runs the command line tool `binary` with `words` in `folder`, on the
// registry in `data_folder`; gives "exit 0" when it succeeded (else "failed"
// or "not started: …"), a line feed, and what it printed. Spawned through
// GLib, which prepares the child's environment before it forks: the
// application's threads are running.
std::string run_cli(const char* binary, const std::filesystem::path& folder, const std::filesystem::path& data_folder,
                    const std::vector<std::string>& words);

// What a test of the program's own window shares between the thread that
// runs the application and the one that drives its page: the folder the
// program's data and the project (top/project) go below, the command line
// tool, and the shell while it runs.
class ProgramWindow {
 public:
  explicit ProgramWindow(const char* tool) : tool_(tool) {}

  // Makes the project folder below `top` and readies the application there
  // (ready_application_below); false without a display.
  bool ready_below(const std::filesystem::path& top);
  // Runs the tool in the project folder, on the program's registry.
  std::string tool(const std::vector<std::string>& words) const { return run_cli_below(tool_, top_, words); }
  support::Json js(const std::string& body) const { return run_in_page(*shell_, body); }
  bool shows(const std::string& ready) const { return page_shows(*shell_, ready); }
  // Runs `shell` with `drive` on a thread of its own; gives the exit status.
  int run(shell::GtkShell& shell, void (*drive)()) { return run_driven(shell, shell_, drive); }
  void quit(int status) const { shell_->quit(status); }
  shell::GtkShell& shell() const { return *shell_; }

 private:
  const char* tool_;
  std::filesystem::path top_;
  shell::GtkShell* shell_ = nullptr;
};

// Web addresses go nowhere here.
class NoOpener : public shell::UriOpener {
 public:
  bool open(const std::string&) override { return false; }
};

// Polls `done` until it holds (true) or `limit` has passed (false).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// ---- Driving the window through the X server, as a person would ---------------------

// Brings `shell`'s window to the front with the keyboard's focus in its web
// view, as the X server sees it; says whether it did.
bool focus_window(shell::GtkShell& shell);

// Runs xdotool with `arguments`; says whether it succeeded.
bool xdotool(const std::string& arguments);

// The top left corner of `shell`'s web view on the X screen.
std::vector<int> view_origin(shell::GtkShell& shell);

// With the environment variable `variable` naming a folder, the screen goes
// there as `name`.png once the page has drawn and its animations ended, to
// look at; otherwise nothing.
void screenshot_if_asked(shell::GtkShell& shell, const char* variable, const std::string& name);

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTS_DESKTOP_PAGE_DRIVER_H_
