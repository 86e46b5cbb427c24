// The GTK side's private parts, shared by its three files: the window with
// its schemes and navigation (shell_gtk.cc), the single-instance start-up
// (single_instance.cc), and the window's chrome: menus, the context-menu
// filter, the dark menu bar's style (chrome.cc). One GtkShell::Impl holds
// what all three keep. Like everything of GTK and WebKit, it is touched on
// the main thread only, but for its atomics, which quit() (any thread) and
// the public getters read and set.
#ifndef TARNWICK_SHELL_GTK_SHELL_GTK_IMPL_H_
#define TARNWICK_SHELL_GTK_SHELL_GTK_IMPL_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_gtk/glib_ptr.h"
#include "shell_gtk/shell_gtk.h"

namespace tarnwick::shell {

// `text` with every `placeholder` in it replaced by `value`.
inline std::string replaced(std::string text, std::string_view placeholder, std::string_view value) {
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

using UserScriptPtr = std::unique_ptr<WebKitUserScript, GlibFree<webkit_user_script_unref>>;

struct GtkShell::Impl : public ShellBackend, public DialogPresenter, public std::enable_shared_from_this<Impl> {
  explicit Impl(GtkShellOptions opts) : options_(std::move(opts)) {}
  ~Impl() override;

  // ---- The window, its schemes and navigation (shell_gtk.cc).

  void start();

  // ShellBackend.
  void wake() override;
  void deliver(std::uint64_t view_id, std::string batch) override;
  void finish(std::uint64_t call, SchemeAnswer answer) override;
  void quit(int status) override;
  Result<Menu> default_menu() override { return shell::default_menu(options_.product_name); }
  Status install_menu(const Menu& menu) override;  // chrome.cc
  Status set_zoom_factor(std::uint64_t view_id, double factor) override;

  // DialogPresenter.
  void present(std::uint64_t ticket, const DialogRequest& request) override;
  void dismiss_all() override;
  // The dialog of `ticket` closed with `response`.
  void dialog_answered(std::uint64_t ticket, GtkNativeDialog* dialog, gint response);

  Status create_window(GtkApplication* app);
  void load_start_page();
  void begin_quit(int status);

  // The schemes.
  void serve_app(WebKitURISchemeRequest* request);
  void receive_ipc(WebKitURISchemeRequest* request);
  void receive_custom(WebKitURISchemeRequest* request, const GtkShellOptions::AppSchemeHandler& handler);
  std::uint64_t keep_call(WebKitURISchemeRequest* request, bool ipc);
  void read_body(std::uint64_t call);
  void body_read(std::uint64_t call, GBytes* bytes, GError* error);
  void dispatch_ready();

  // The web view's signals.
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // Whether the view may show `uri`; hands a web address to the opener.
  bool navigate(const std::string& uri, bool new_window);
  void load_changed(WebKitLoadEvent event);
  // The page's web process ended (a crash, too much memory): the window
  // would keep its last picture and take keys that go nowhere. The page is
  // loaded again at once, told why, so that it can say so.
  void page_ended(WebKitWebProcessTerminationReason reason);

  // ---- The single-instance start-up (single_instance.cc).

  // The application's start: the window, the menu, the setup hook, the page.
  void first_activation(GtkApplication* app);
  // A start of the program, this one's own or a second one's.
  int command_line(GtkApplication* app, GApplicationCommandLine* line);
  // Lets go of the application's name on the session bus, so that a start
  // from now on is a program of its own.
  void release_name();

  // ---- The window's chrome (chrome.cc).

  // Adds to `app` the one action every menu item activates.
  void add_menu_action(GtkApplication* app);
  // Has the page tell its appearance, for follow_appearance, when the
  // options name its attribute; `allow_list` is the host script's.
  void watch_appearance(const char* const* allow_list);
  // The page shows its dark appearance, or not: the window's own parts
  // follow.
  void follow_appearance(bool dark);
  // Leaves only a text field's editing items in the view's context menu.
  void filter_context_menu();

  // ---- State.

  GtkShellOptions options_;
  std::unique_ptr<ShellCore> core_;
  GPtr<WebKitWebContext> context_;
  GPtr<WebKitUserContentManager> content_;
  GPtr<GCancellable> cancellable_;
  GtkApplication* application_ = nullptr;  // run_application's, while it runs
  GPtr<GtkWidget> window_;                 // destroyed before it is let go
  WebKitWebView* view_ = nullptr;          // the window's child
  std::shared_ptr<PageView> page_;
  std::atomic<bool> quitting_{false};
  // Set as soon as a quit is asked for, from any thread.
  std::atomic<bool> quit_requested_{false};
  std::atomic<int> exit_status_{0};
  bool failed_start_ = false;

  struct Call {
    GPtr<WebKitURISchemeRequest> request;
    bool ipc;
  };
  std::map<std::uint64_t, Call> calls_;
  std::uint64_t next_call_ = 1;

  // IPC calls whose bodies are still arriving, in the order they came: they
  // are handed on in that order.
  struct Incoming {
    std::uint64_t call;
    Request request;
    GPtr<GInputStream> body;
    bool ready = false;
  };
  std::deque<Incoming> incoming_;

  std::map<std::uint64_t, GPtr<GtkFileChooserNative>> dialogs_;
  GPtr<GSimpleAction> menu_action_;
  // The window parts' look in the page's appearance, over the system's theme.
  GPtr<GtkCssProvider> appearance_;
  std::optional<bool> dark_;
  // The detailed actions the installed menu gave chords to.
  std::vector<std::string> menu_accels_;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_GTK_SHELL_GTK_IMPL_H_
