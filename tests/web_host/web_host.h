// The browser test host: the desktop's command layer (the real command
// table, AppState, engines, watcher and store) on temporary folders, with
// scripted stand-ins for what the desktop window does, reached over HTTP on
// 127.0.0.1 by a test driver that carries the page's calls and pushed
// messages (the protocol and the controls: web/tests/harness/README.md).
//
// Threads: the thread that calls run() is the shell's main thread (the
// command layer's synchronous commands, the queue drain, the dialog
// presenter); every HTTP connection has a thread of its own and hands its
// call to the main thread.
#ifndef TARNWICK_TESTS_WEB_HOST_WEB_HOST_H_
#define TARNWICK_TESTS_WEB_HOST_WEB_HOST_H_

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_server.h"
#include "lib/system_services.h"
#include "shell/dialog_broker.h"
#include "shell/shell_core.h"
#include "support/json.h"
#include "testing/recording_handoff.h"
#include "testing/scripted_updater.h"

namespace tarnwick::web_host {

class WebHost final : public shell::ShellBackend, public shell::DialogPresenter {
 public:
  struct Options {
    // Holds the data folder and the seeded projects.
    std::filesystem::path work_folder;
    std::uint16_t port = 0;
    // Put a scripted updater behind the update commands: it answers what the
    // driver scripted last (the `updater` control) and counts its calls.
    // Without it the update commands answer as a build without an update
    // back end does.
    bool scripted_updater = false;
  };

  explicit WebHost(Options options);
  ~WebHost() override;

  // Main thread: sets the command layer up, listens, calls `listening` with
  // the port and serves until stop(). The exit status.
  int run(const std::function<void(std::uint16_t port)>& listening);
  // Any thread.
  void stop();

  // ShellBackend.
  void wake() override;
  void deliver(std::uint64_t view, std::string batch) override;
  void finish(std::uint64_t call, shell::SchemeAnswer answer) override;
  void quit(int status) override;
  // The desktop's own menu, so the setup adds its items as it does there.
  Result<shell::Menu> default_menu() override;
  Status install_menu(const shell::Menu& menu) override;
  Status set_zoom_factor(std::uint64_t view, double factor) override;

  // DialogPresenter.
  void present(std::uint64_t ticket, const shell::DialogRequest& request) override;
  void dismiss_all() override {}

  // The names /control/<name> answers, in the order of the table.
  static std::vector<std::string_view> control_names();

 private:
  // One control of the driver: it reads the request's method and its JSON
  // body (an empty object when there is none).
  struct Control {
    std::string_view name;
    HttpResponse (WebHost::*run)(const HttpRequest& request, const support::Json& body);
  };
  static const std::array<Control, 14> kControls;

  struct Finished {
    shell::SchemeAnswer answer;
    std::uint64_t messages = 0;  // pushed messages published before the answer
  };
  struct AnswerRule {
    bool hold = false;
    int delay_ms = 0;
  };

  HttpResponse handle(const HttpRequest& request);
  HttpResponse call(const HttpRequest& request, const std::string& command);
  HttpResponse messages(const HttpRequest& request);
  HttpResponse attachment(const HttpRequest& request);
  HttpResponse control(const HttpRequest& request, const std::string& what);
  HttpResponse control_info(const HttpRequest& request, const support::Json& body);
  HttpResponse control_commands(const HttpRequest& request, const support::Json& body);
  HttpResponse control_calls(const HttpRequest& request, const support::Json& body);
  HttpResponse control_events(const HttpRequest& request, const support::Json& body);
  HttpResponse control_answers(const HttpRequest& request, const support::Json& body);
  HttpResponse control_fail(const HttpRequest& request, const support::Json& body);
  HttpResponse control_answer(const HttpRequest& request, const support::Json& body);
  HttpResponse control_updater(const HttpRequest& request, const support::Json& body);
  HttpResponse control_dialog(const HttpRequest& request, const support::Json& body);
  HttpResponse control_handoffs(const HttpRequest& request, const support::Json& body);
  HttpResponse control_zoom(const HttpRequest& request, const support::Json& body);
  HttpResponse control_document(const HttpRequest& request, const support::Json& body);
  HttpResponse control_seed(const HttpRequest& request, const support::Json& body);
  HttpResponse control_stop(const HttpRequest& request, const support::Json& body);

  // Runs `job` on the main thread and waits for it.
  void on_main(std::function<void()> job);
  // Sends one call through the shell as the page would; its answer.
  Finished dispatch(shell::Request request);
  void publish(std::string message);

  Result<support::Json> seed(const support::Json& order);

  Options options_;
  std::filesystem::path data_folder_;
  testing::RecordingHandoff handoff_;
  std::shared_ptr<testing::ScriptedUpdater> updater_;  // with --scripted-updater only
  std::unique_ptr<shell::ShellCore> core_;
  std::shared_ptr<shell::PageView> view_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

  std::mutex mutex_;
  std::condition_variable main_wake_;
  std::condition_variable changed_;
  bool stopping_ = false;                                                     // guarded by mutex_
  int exit_status_ = 0;                                                       // guarded by mutex_
  bool woken_ = false;                                                        // guarded by mutex_
  std::vector<std::function<void()>> jobs_;                                   // guarded by mutex_
  std::uint64_t next_call_ = 1;                                               // guarded by mutex_
  std::map<std::uint64_t, std::shared_ptr<std::promise<Finished>>> pending_;  // guarded by mutex_
  std::vector<std::string> published_;                                        // guarded by mutex_
  bool holding_messages_ = false;                                             // guarded by mutex_
  std::deque<std::string> held_messages_;                                     // guarded by mutex_
  std::map<std::string, AnswerRule> answer_rules_;                            // guarded by mutex_
  std::map<std::string, std::deque<std::string>> faults_;                     // guarded by mutex_
  std::map<std::string, std::string> scripted_answers_;                       // guarded by mutex_
  std::deque<std::optional<std::vector<std::string>>> dialog_answers_;        // guarded by mutex_
  support::Json dialogs_ = support::Json::array();                            // guarded by mutex_
  support::Json zoom_ = support::Json::array();                               // guarded by mutex_
  support::Json call_log_ = support::Json::array();                           // guarded by mutex_
  int seeded_ = 0;                                                            // guarded by mutex_
};

}  // namespace tarnwick::web_host

#endif  // TARNWICK_TESTS_WEB_HOST_WEB_HOST_H_
