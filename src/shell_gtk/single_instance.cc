// The program as one GtkApplication, unique on the session bus under its
// application id: its own start (the window, the menu, the setup hook, the
// page), a second start that hands itself to the first, and a start while
// the first quits, which waits for the name and runs as the program.
#include <chrono>
#include <cstdio>

#include "shell/startup.h"
#include "shell_gtk/glib_ptr.h"
#include "shell_gtk/shell_gtk.h"
#include "shell_gtk/shell_gtk_impl.h"

namespace tarnwick::shell {

void GtkShell::Impl::first_activation(GtkApplication* app) {
  if (window_ != nullptr || quitting_) return;  // activated once
  Status window = create_window(app);
  if (!window.ok()) {
    std::fprintf(stderr, "%s\n", window_failure_line(window.error().message()).c_str());
    failed_start_ = true;
    return begin_quit(kStartupFailureStatus);
  }
  (void)install_menu(shell::default_menu(options_.product_name));
  if (options_.setup) {
    Status set_up = options_.setup(*core_);
    if (!set_up.ok()) {
      std::fprintf(stderr, "%s\n", setup_failure_line(set_up.error().message()).c_str());
      failed_start_ = true;
      return begin_quit(kStartupFailureStatus);
    }
  }
  load_start_page();
}

int GtkShell::Impl::command_line(GtkApplication* app, GApplicationCommandLine* line) {
  if (!g_application_command_line_get_is_remote(line)) {
    first_activation(app);
    return 0;
  }
  // A second start of the program: it ends, and this window comes to the
  // front. One that is going away cannot take it in.
  if (quit_requested_ || window_ == nullptr) return kQuittingStatus;
  gtk_window_present(GTK_WINDOW(window_.get()));
  return 0;
}

void GtkShell::Impl::release_name() {
  GDBusConnection* bus = application_ ? g_application_get_dbus_connection(G_APPLICATION(application_)) : nullptr;
  const char* id = application_ ? g_application_get_application_id(G_APPLICATION(application_)) : nullptr;
  if (bus == nullptr || id == nullptr) return;
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", id),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &failure);
  GErrorPtr error(failure);  // the name goes with the connection at exit anyway
  if (reply != nullptr) g_variant_unref(reply);
}

namespace {

// Waits, a bounded time, until nobody owns `name` on `bus`.
void wait_until_unowned(GDBusConnection* bus, const char* name, std::chrono::milliseconds limit) {
  struct Wait {
    GMainLoop* loop;
    bool gone = false;
  };
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Wait wait{g_main_loop_new(context, FALSE)};
  const guint watch = g_bus_watch_name_on_connection(
      bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        wait->gone = true;
        g_main_loop_quit(wait->loop);
      },
      &wait, nullptr);
  GSource* deadline = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      deadline,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      wait.loop, nullptr);
  g_source_attach(deadline, context);
  g_main_loop_run(wait.loop);
  g_source_destroy(deadline);
  g_source_unref(deadline);
  g_bus_unwatch_name(watch);
  g_main_loop_unref(wait.loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace

int GtkShell::run_application() {
  Impl* impl = impl_.get();
  // A unique application: a second start on the same bus name hands its
  // start to the first and ends. Once more when the first was quitting.
  for (int attempt = 0;; ++attempt) {
    GPtr<GtkApplication> app(
        gtk_application_new(impl->options_.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));

    impl->add_menu_action(app.get());
    g_signal_connect(app.get(), "command-line",
                     G_CALLBACK(+[](GtkApplication* app, GApplicationCommandLine* line, gpointer self) -> int {
                       return static_cast<Impl*>(self)->command_line(app, line);
                     }),
                     impl);

    // Registering tells whether another program holds the name; without a
    // session bus this one is the program.
    GError* failure = nullptr;
    const bool registered = g_application_register(G_APPLICATION(app.get()), nullptr, &failure);
    GErrorPtr error(failure);
    const bool second = registered && g_application_get_is_remote(G_APPLICATION(app.get()));
    // The connection is the application's only while it is registered, and
    // a remote one is no longer once its run handed the start over: kept
    // from now, for the wait below.
    GPtr<GDBusConnection> bus;
    if (second) {
      if (GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(app.get()))) {
        bus = add_ref(connection);
      }
    }
    const int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
    if (second) {
      // The first program took the start: nothing of this one was shown.
      if (status != kQuittingStatus) return 0;
      if (attempt == 2) {
        std::fprintf(stderr, "%s\n", window_failure_line("the program that was running is still quitting").c_str());
        return kStartupFailureStatus;
      }
      // It is on its way out (an update restarting the program starts the
      // new one first): start once its name is free.
      if (bus) wait_until_unowned(bus.get(), impl->options_.application_id.c_str(), std::chrono::seconds(30));
      continue;
    }
    // The loop ended without a quit of ours (a signal, the session): tear
    // down in the same order.
    impl->begin_quit(impl->exit_status_);
    impl->application_ = nullptr;
    app.reset();
    std::fflush(stdout);
    return impl->exit_status_;
  }
}

}  // namespace tarnwick::shell
