// The application handle the shell gives the setup hook and the commands:
// events to the page, work posted to the main thread, the end of the event
// loop, and the asynchronous runtime. Neutral: the GTK side and test hosts
// implement it.
#ifndef TARNWICK_SHELL_APPLICATION_H_
#define TARNWICK_SHELL_APPLICATION_H_

#include <functional>
#include <memory>
#include <string>

#include "core/error/result.h"
#include "shell/menu.h"

namespace tarnwick::shell {

class Runtime;
class DialogService;
class StateRegistry;

class Application {
 public:
  virtual ~Application() = default;
  // Emits `payload_json` under `event` to every web view that listens to it.
  // Any thread; never waits for the page; a failure is dropped.
  virtual void emit(const std::string& event, std::string payload_json) = 0;
  // Runs `job` on the main thread, after the current callback returns.
  // Dropped once the application is quitting.
  virtual void post_to_main(std::function<void()> job) = 0;
  // Ends the event loop; the process exits with `status`.
  virtual void request_exit(int status) = 0;
  // The asynchronous runtime: tasks and the blocking pool.
  virtual Runtime& runtime() = 0;
  // Native file and folder dialogs.
  virtual DialogService& dialogs() = 0;
  // The shared states the setup hook registered.
  virtual StateRegistry& states() = 0;
  // A hold on the application, for what may call into it from a thread of
  // its own at any moment (an engine's event sink, which an engine keeps
  // until its last reference goes, perhaps on one of its own workers after
  // the states were let go): kept for as long as it may call. The quitting
  // application waits, a bounded time, until every hold is let go before it
  // goes. Hosts that outlive all such work give none.
  virtual std::shared_ptr<void> hold() { return nullptr; }
  // The shell's own application menu, before the program adds to it.
  // Hosts without a menu refuse.
  virtual Result<Menu> default_menu() { return AppError::internal("This application has no menu"); }
  // Main thread: makes `menu` the application's menu in place of the one
  // shown. Hosts without a menu refuse.
  virtual Status set_menu(const Menu& menu) {
    (void)menu;
    return AppError::internal("This application has no menu");
  }
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_APPLICATION_H_
