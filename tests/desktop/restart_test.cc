// A start of the program while the running one is quitting, as an update's
// restart does (it starts the new program, then quits the old one), under a
// display (Xvfb) and one session bus: the new start must run as the program,
// not hand itself over to the one that is going away and end.
//
// This test program stands in for the old one: it holds the application id
// on the bus, and answers every start that comes as a program on its way out
// does (kQuittingStatus), letting go of the name as it answers the first, or
// a while later, as a program does that still finishes its writes. The start
// is this same program, run again as the successor: a real shell, whose
// setup hook ends it with a status that says it ran as the program.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "page_driver.h"
#include "shell/shell_core.h"
#include "shell_gtk/shell_gtk.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

constexpr char kApplicationId[] = "io.tarnwick.desktop.restart";
// What the successor ends with once it ran as the program.
constexpr int kSuccessorRan = 7;

constexpr std::string_view kPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<p>Restart</p></body></html>)";

// The old program, quitting.
struct Old {
  std::chrono::milliseconds let_go_after{0};
  GApplication* app = nullptr;
  GPid successor = 0;
  int asked = 0;  // the starts of the successor that came here
  int successor_status = -1;
  GMainLoop* loop = nullptr;
};

void release_name(GApplication* app) {
  GVariant* reply = g_dbus_connection_call_sync(g_application_get_dbus_connection(app), "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

// Lets go of the name, and then of the program.
void let_go(Old* old) {
  release_name(old->app);
  g_application_release(old->app);
}

int old_command_line(GApplication* app, GApplicationCommandLine* line, Old* old) {
  if (!g_application_command_line_get_is_remote(line)) {
    // Its own start: it runs until it let go after the successor's start.
    g_application_hold(app);
    const char* argv[] = {"/proc/self/exe", "--successor", nullptr};
    EXPECT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &old->successor, nullptr));
    return 0;
  }
  if (++old->asked == 1) {
    if (old->let_go_after.count() == 0) {
      let_go(old);
    } else {
      g_timeout_add(
          static_cast<guint>(old->let_go_after.count()),
          [](gpointer data) -> gboolean {
            let_go(static_cast<Old*>(data));
            return G_SOURCE_REMOVE;
          },
          old);
    }
  }
  return shell::kQuittingStatus;
}

TEST(RestartTest, AStartWhileTheProgramQuitsRunsAsTheProgram) {
  // How long the old program keeps its name after the first start it
  // answered: none, or about as long as its last writes take.
  for (const std::chrono::milliseconds let_go_after : {0ms, 1000ms}) {
    SCOPED_TRACE("lets go after " + std::to_string(let_go_after.count()) + " ms");
    Old old;
    old.let_go_after = let_go_after;
    old.app = g_application_new(kApplicationId, G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(old.app, "command-line", G_CALLBACK(old_command_line), &old);
    EXPECT_EQ(g_application_run(old.app, 0, nullptr), 0);
    g_object_unref(old.app);
    ASSERT_NE(old.successor, 0) << "the successor did not start";

    old.loop = g_main_loop_new(nullptr, FALSE);
    g_child_watch_add(
        old.successor,
        [](GPid, gint status, gpointer data) {
          auto* old = static_cast<Old*>(data);
          old->successor_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          g_main_loop_quit(old->loop);
        },
        &old);
    g_main_loop_run(old.loop);
    g_main_loop_unref(old.loop);

    EXPECT_GE(old.asked, 1) << "the successor's start never reached the old program";
    // Told once that the program quits, it waited for the name.
    EXPECT_EQ(old.asked, 1) << "the successor asked again instead of waiting";
    EXPECT_EQ(old.successor_status, kSuccessorRan) << "the successor did not run as the program";
  }
}

// Whether anyone owns the application's name on the session bus. Any
// thread: the bus has a worker of its own.
bool name_owned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

// The other half: the program lets go of its name as soon as it begins to
// quit, before it waits for what still holds it, so that the successor of an
// update does not find it there. Held in its quit here by a hold on the
// application, as an engine's event sink keeps one.
TEST(RestartTest, AProgramThatQuitsLetsGoOfItsNameFirst) {
  shell::GtkShellOptions options = testing::fixture_page_options("Tarnwick quitting", kPage);
  options.application_id = kApplicationId;
  shell::GtkShell shell(std::move(options));
  bool owned_while_running = false;
  bool let_go_while_held = false;
  const int status = testing::run_with_driver(shell, [&] {
    owned_while_running = name_owned();
    std::shared_ptr<void> hold = shell.core().hold();
    shell.quit(0);
    // Without the hold it would go after the bounded wait for it: looked
    // for well before that.
    let_go_while_held = testing::eventually([] { return !name_owned(); }, shell::kHoldWaitLimit / 2);
    hold.reset();
  });

  EXPECT_TRUE(owned_while_running);
  EXPECT_TRUE(let_go_while_held) << "the name stayed taken while the program was quitting";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--successor") == 0) {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    tarnwick::shell::GtkShellOptions options =
        tarnwick::testing::fixture_page_options("Tarnwick after the restart", tarnwick::kPage);
    options.application_id = tarnwick::kApplicationId;
    options.setup = [](tarnwick::shell::Application& app) -> tarnwick::Status {
      app.request_exit(tarnwick::kSuccessorRan);
      return {};
    };
    tarnwick::shell::GtkShell successor(std::move(options));
    return successor.run_application();
  }
  return tarnwick::testing::run_tests_with_display(argc, argv);
}
