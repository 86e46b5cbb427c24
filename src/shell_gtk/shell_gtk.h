// The desktop shell on GTK 3 and WebKitGTK 4.1: the window and its web view,
// the app scheme that serves the embedded page, the IPC scheme that carries
// the page's calls, the host script, the navigation policy, native dialogs
// and the application menu. Everything else is the neutral ShellCore.
//
// Every GTK and WebKit call happens on the main thread; other threads reach
// it only through the core's queue (an idle callback drains it).
#ifndef TARNWICK_SHELL_GTK_SHELL_GTK_H_
#define TARNWICK_SHELL_GTK_SHELL_GTK_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.h"
#include "shell/application.h"
#include "shell/assets.h"
#include "shell/ipc.h"
#include "shell/menu.h"
#include "shell/opener.h"
#include "shell/scheme.h"
#include "shell/shell_core.h"
#include "shell_gtk/glib_ptr.h"

namespace tarnwick::shell {

// Initialises GTK on the display of the environment; before a GtkShell is
// made. Fails with "cannot open display: {DISPLAY}" when there is none.
Status open_display();

// The menu bar GTK shows for `menu`: one submenu per submenu, its groups
// between separators as sections, every enabled item activating the
// application's action "menu-item" with the item's id as target, and its
// chord as the "accel" attribute. Needs no display.
GPtr<GMenu> menu_model_of(const Menu& menu);
// "app.menu-item::{item}": the action a chord of `item` is bound to.
std::string menu_item_action(std::string_view item);

// What a program on its way out answers a second start under its
// application id: that start waits for the name on the session bus to be
// free, and then runs as the program itself.
inline constexpr int kQuittingStatus = 75;

struct GtkShellOptions {
  std::string application_id;
  std::string product_name;

  // The window.
  std::string window_label{kMainWindow};
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::span<const unsigned char> icon_rgba;  // square, RGBA; may be empty
  int icon_size = 0;

  // The page. The app scheme serves `assets` under `app_origin` (its
  // scheme://localhost) with `content_security_policy` on every answer;
  // `start_url` is loaded once the setup hook succeeded.
  std::string app_scheme;
  std::string app_origin;
  std::string start_url;
  AssetTable assets;
  std::string content_security_policy;
  // Injected at document start into documents of `app_origin` only; the
  // texts __TARNWICK_APP_ORIGIN__ and __TARNWICK_ATTACHMENT_BASE__ in it are
  // replaced by `app_origin` and `attachment_base`.
  std::string host_script;
  std::string attachment_base;
  // The attribute of the page's document element that holds its appearance:
  // while it says "dark" the window's own parts (the menu bar, its menus)
  // are drawn dark, else light. Empty: they keep the system's look.
  std::string appearance_attribute;
  // More schemes of the program's own (registered secure, like the others,
  // before anything loads), each answered by its handler, which is given the
  // application handle; a scheme without one answers 404.
  using AppSchemeHandler = std::function<void(Application&, SchemeCall)>;
  std::vector<std::pair<std::string, AppSchemeHandler>> schemes;

  // The command layer: takes a call with the application handle, or
  // returns false for a name it does not know.
  std::function<bool(Application&, Request&)> invoke;
  std::shared_ptr<UriOpener> opener;
  // Runs once, after the window exists and before the page loads.
  std::function<Status(Application&)> setup;
  std::function<void(Application&, const std::string& item)> on_menu_event;

  // Tests: let the page's console messages reach standard output.
  bool console_to_stdout = false;
};

class GtkShell {
 public:
  // GTK must be initialised. Registers the schemes on a web context of its
  // own; nothing is shown yet.
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell();
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  ShellCore& core();

  // The program: a GtkApplication, unique on the session bus under its
  // application id, whose start creates the window, installs the default
  // menu, runs the setup hook and then loads the page. Returns the exit
  // status: the one asked for when quitting, or 101 after a start-up failure
  // (its line already on standard error). A second start under the same id
  // brings the first one's window to the front and returns 0 at once; one
  // while the first is quitting waits for it to let go of the name and then
  // runs as the program.
  int run_application();

  // Without a GtkApplication (tests): the window and its web view.
  Status create_window();
  void load_start_page();
  // Any thread: quits as the Quit item does, with `status`.
  void quit(int status);
  bool quitting() const;
  int exit_status() const;

  GtkWindow* window() const;
  WebKitWebView* web_view() const;
  // Tests: views of their own over the same schemes and host script.
  WebKitWebContext* web_context() const;
  WebKitUserContentManager* user_content_manager() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_GTK_SHELL_GTK_H_
