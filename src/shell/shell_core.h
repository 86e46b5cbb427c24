// The neutral heart of the desktop shell: the application handle the setup
// hook and the commands see, the one queue to the main thread, the pages of
// the web views, the shell's own built-in commands and the routing of every
// call to the installed invoke handler.
//
// The platform side (shell_gtk) owns the window, the web view and the
// schemes; it hands each call here as a Request and does what ShellBackend
// asks of it. Tests drive the same core through a fake backend.
//
// Threads: dispatch, drain, open_view, close_view and shut_down run on the
// main thread; everything the Application interface offers may be used from
// any thread.
#ifndef TARNWICK_SHELL_SHELL_CORE_H_
#define TARNWICK_SHELL_SHELL_CORE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shell/application.h"
#include "shell/dialog_broker.h"
#include "shell/ipc.h"
#include "shell/main_queue.h"
#include "shell/menu.h"
#include "shell/page.h"
#include "shell/scheme.h"
#include "shell/state.h"
#include "shell/thread_runtime.h"
#include "support/mutex.h"

namespace tarnwick::shell {

inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// The built-in commands of the shell that the page uses.
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";
inline constexpr std::string_view kDialogOpenCommand = "plugin:dialog|open";

// The one window's label; the built-ins answer only its page.
inline constexpr std::string_view kMainWindow = "main";

// How long the quitting shell waits for the holds on it (Application::hold)
// to be let go: long enough for a project's engine to end a rebuild it is
// in the middle of, short enough that quitting never hangs.
inline constexpr std::chrono::milliseconds kHoldWaitLimit = std::chrono::seconds(10);

// "Command {name} not found".
std::string command_not_found(std::string_view command);

// The command a call names: the one path segment of ipc://localhost/...,
// percent-decoded. None for any other address, or a name that does not
// decode to UTF-8.
std::optional<std::string> command_of_ipc_uri(std::string_view uri);

// Whether a call's body is raw bytes: the media type of the first value of
// its first Content-Type header (names in lower case, as in Request) is
// application/octet-stream, in any case, whatever parameters follow. A
// header sent twice arrives joined ("a, b"); only its first value counts.
bool carries_raw_bytes(const std::vector<std::pair<std::string, std::string>>& headers);

class ShellBackend : public ViewBackend {
 public:
  // Any thread: have ShellCore::drain run on the main thread soon.
  virtual void wake() = 0;
  // Main thread: hand a batch of messages to the page of `view`.
  virtual void deliver(std::uint64_t view, std::string batch) = 0;
  // Main thread: answer the call the transport numbered `call`.
  virtual void finish(std::uint64_t call, SchemeAnswer answer) = 0;
  // Any thread: end the event loop; the process exits with `status`.
  virtual void quit(int status) = 0;
  // The menu the shell starts with.
  virtual Result<Menu> default_menu() { return AppError::internal("This application has no menu"); }
  // Main thread.
  virtual Status install_menu(const Menu& menu) = 0;
};

class ShellCore : public Application {
 public:
  // `handler` is the command layer's (lib::invoke_handler, in the desktop
  // program and the browser test host; the shell's own tests pass fakes):
  // the shell answers its built-in commands and hands every other call to it.
  // `hold_limit` bounds the wait for the holds at shut_down.
  ShellCore(ShellBackend& backend, InvokeHandler handler, std::chrono::milliseconds hold_limit = kHoldWaitLimit);
  ~ShellCore() override;

  // Application.
  void emit(const std::string& event, std::string payload_json) override;
  void post_to_main(std::function<void()> job) override;
  void request_exit(int status) override;
  Runtime& runtime() override { return runtime_; }
  DialogService& dialogs() override { return *dialogs_; }
  StateRegistry& states() override { return states_; }
  std::shared_ptr<void> hold() override;
  Result<Menu> default_menu() override;
  Status set_menu(const Menu& menu) override;

  DialogBroker& dialog_broker() { return *dialogs_; }

  // Main thread: a page for a new web view labelled `label`.
  std::shared_ptr<PageView> open_view(std::string label);
  void close_view(std::uint64_t view);
  std::shared_ptr<PageView> view(std::uint64_t id) const;

  // Responders that answer the transport's call `call` on the main thread.
  std::unique_ptr<Responder> responder_for(std::uint64_t call);
  std::unique_ptr<SchemeResponder> scheme_responder_for(std::uint64_t call);

  // Main thread: routes one call: the built-ins, then the invoke handler;
  // a name nobody took is "Command {name} not found".
  void dispatch(Request request);

  // Main thread: runs what was posted and hands the pages their messages.
  void drain();

  // Main thread, once, as the application quits: later posts are dropped,
  // open dialogs answered with nothing, the shared states let go, the
  // runtime takes no more work, and then it waits (at most the hold limit)
  // until every hold on the application is let go: an engine that a job of
  // its own still held when the states went ends meanwhile, and what it
  // emits until then is dropped. The window goes after this.
  void shut_down();

 private:
  void listen(Request& request, PageView& page);
  void unlisten(Request& request, PageView& page);
  void open_dialog(Request& request);

  // The holds kept on the application; shared with them, so that one let go
  // after the wait gave up touches nothing freed.
  struct Holds {
    support::Mutex mutex;
    std::condition_variable let_go;
    int kept TW_GUARDED_BY(mutex) = 0;
  };

  ShellBackend& backend_;
  InvokeHandler handler_;
  std::shared_ptr<MainQueue> queue_;
  ThreadRuntime runtime_;
  std::shared_ptr<DialogBroker> dialogs_;  // tasks keep it while a dialog waits
  StateRegistry states_;
  const std::chrono::milliseconds hold_limit_;
  std::shared_ptr<Holds> holds_ = std::make_shared<Holds>();
  mutable support::Mutex views_mutex_;
  std::map<std::uint64_t, std::shared_ptr<PageView>> views_ TW_GUARDED_BY(views_mutex_);
  std::uint64_t next_view_ TW_GUARDED_BY(views_mutex_) = 1;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_SHELL_CORE_H_
