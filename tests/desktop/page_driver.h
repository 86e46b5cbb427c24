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

// Runs the application on this, the main, thread and `drive` on a thread of
// its own (which ends the application); gives the application's status once
// both are done. `*current` names the shell meanwhile, for `drive` to reach.
int run_driven(shell::GtkShell& shell, shell::GtkShell*& current, void (*drive)());

// Polls `done` until it holds (true) or `limit` has passed (false).
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTS_DESKTOP_PAGE_DRIVER_H_
