// Fakes of the shell for the command tests and benchmarks: an application
// that records what it emits and whether it was asked to end (and takes the
// menu the setup hook installs), a runtime of plain threads, a responder that
// records its one answer, a web view with recording channels, and a handoff
// that records and answers as told.
#ifndef TARNWICK_LIB_SHELL_FAKES_H_
#define TARNWICK_LIB_SHELL_FAKES_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handoff/handoff.h"
#include "lib/invoke.h"
#include "lib/system_services.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/ipc.h"
#include "shell/menu.h"
#include "shell/runtime.h"
#include "shell/state.h"
#include "support/json.h"

namespace tarnwick::lib::test_support {

using namespace std::chrono_literals;

// Tasks and blocking jobs each on a thread of their own, joined when the
// runtime goes. With drop_jobs, blocking jobs are dropped unrun.
class ThreadRuntime final : public shell::Runtime {
 public:
  ~ThreadRuntime() override { join(); }
  void spawn(std::function<void()> task) override { start(std::move(task)); }
  void spawn_blocking(std::function<void()> job) override {
    if (drop_jobs) return;
    start(std::move(job));
  }
  void join() {
    for (;;) {
      std::vector<std::thread> threads;
      {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
      }
      if (threads.empty()) return;
      for (std::thread& thread : threads) thread.join();
    }
  }
  bool drop_jobs = false;

 private:
  void start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(job));
  }
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

class NoDialogs final : public shell::DialogService {
 public:
  std::vector<shell::DialogEntry> open(const shell::DialogRequest&) override { return {}; }
};

struct Emitted {
  std::string event;
  std::string payload;
};

class FakeApplication final : public shell::Application {
 public:
  void emit(const std::string& event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      emitted_.push_back({event, std::move(payload_json)});
    }
    changed_.notify_all();
  }
  void post_to_main(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(job));
  }
  void request_exit(int status) override {
    std::lock_guard lock(mutex_);
    exit_requests_.push_back(status);
  }
  shell::Runtime& runtime() override { return runtime_; }
  shell::DialogService& dialogs() override { return dialog_service != nullptr ? *dialog_service : dialogs_; }
  shell::StateRegistry& states() override { return *states_; }
  // The shell's default menu; a menu set on it (the setup hook's) is kept.
  Result<shell::Menu> default_menu() override { return shell::default_menu("Tarnwick"); }
  Status set_menu(const shell::Menu& menu) override {
    std::lock_guard lock(mutex_);
    menus_.push_back(menu);
    return {};
  }

  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  // Waits until an emitted payload holds `needle`.
  bool wait_for_payload(const std::string& needle, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const Emitted& e : emitted_) {
        if (e.payload.find(needle) != std::string::npos) return true;
      }
      return false;
    });
  }
  std::vector<int> exit_requests() const {
    std::lock_guard lock(mutex_);
    return exit_requests_;
  }
  ThreadRuntime& threads() { return runtime_; }
  // The dialogs the commands open, in place of none; must outlive the calls.
  shell::DialogService* dialog_service = nullptr;
  // Drops the shared states (and the engines they hold) while the rest of
  // the application still stands.
  void drop_states() { states_.reset(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Emitted> emitted_;
  std::vector<std::function<void()>> posted_;
  std::vector<int> exit_requests_;
  std::vector<shell::Menu> menus_;
  NoDialogs dialogs_;
  ThreadRuntime runtime_;
  // Last: goes first, so engines stop while the sink's target still stands.
  std::unique_ptr<shell::StateRegistry> states_ = std::make_unique<shell::StateRegistry>();
};

// What one call answered.
struct Reply {
  enum Kind { kNone, kResolved, kRejectedJson, kRejectedText };
  Kind kind = kNone;
  std::string body;
  int answers = 0;
};

// Shared with the test after the responder moved into the request.
class ReplyBox {
 public:
  void set(Reply::Kind kind, std::string body) {
    {
      std::lock_guard lock(mutex_);
      ++reply_.answers;
      if (reply_.kind == Reply::kNone) {
        reply_.kind = kind;
        reply_.body = std::move(body);
      }
    }
    changed_.notify_all();
  }
  Reply get() const {
    std::lock_guard lock(mutex_);
    return reply_;
  }
  Reply wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return reply_.kind != Reply::kNone; });
    return reply_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Reply reply_;
};

class RecordingResponder final : public shell::Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<ReplyBox> box) : box_(std::move(box)) {}
  void resolve(std::string json) override { box_->set(Reply::kResolved, std::move(json)); }
  void reject_json(std::string json) override { box_->set(Reply::kRejectedJson, std::move(json)); }
  void reject_text(std::string text) override { box_->set(Reply::kRejectedText, std::move(text)); }

 private:
  std::shared_ptr<ReplyBox> box_;
};

// Records the frames sent; refuses every frame from `refuse_from` on.
class RecordingChannel final : public shell::Channel {
 public:
  bool send(std::string json) override {
    std::lock_guard lock(mutex_);
    if (refuse_from.has_value() && frames_.size() >= *refuse_from) return false;
    frames_.push_back(std::move(json));
    return true;
  }
  std::vector<std::string> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::optional<size_t> refuse_from;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> frames_;
};

class FakeWebView final : public shell::WebView {
 public:
  Status set_zoom_factor(double factor) override {
    zoom = factor;
    return {};
  }
  std::shared_ptr<shell::Channel> channel(std::uint64_t id) override {
    auto found = channels.find(id);
    return found == channels.end() ? nullptr : found->second;
  }
  double zoom = 1.0;
  std::map<std::uint64_t, std::shared_ptr<RecordingChannel>> channels;
};

// Answers each hand-off with `accept` and records what it was asked.
class RecordingHandoff final : public handoff::Handoff {
 public:
  bool open_web_url(std::string_view address) override {
    std::lock_guard lock(mutex_);
    web_urls.emplace_back(address);
    return accept;
  }
  bool open_in_default_app(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    opened.push_back(path);
    return accept;
  }
  bool reveal_in_finder(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    revealed.push_back(path);
    return accept;
  }
  bool accept = true;
  std::vector<std::string> web_urls;
  std::vector<std::filesystem::path> opened;
  std::vector<std::filesystem::path> revealed;

 private:
  std::mutex mutex_;
};

// One request to the handler, and what came of it.
struct Call {
  bool handled = false;
  std::shared_ptr<ReplyBox> box = std::make_shared<ReplyBox>();
  Reply reply() const { return box->get(); }
};

inline shell::Request make_request(std::string command, std::string body, bool raw_bytes = false,
                                   std::shared_ptr<shell::WebView> view = nullptr) {
  shell::Request request;
  request.command = std::move(command);
  request.body = std::move(body);
  request.raw_bytes = raw_bytes;
  request.view = std::move(view);
  return request;
}

// Sends one request through `table` (the desktop's by default).
inline Call invoke(shell::Application& app, shell::Request request, const CommandTable& table = command_table()) {
  Call call;
  request.responder = std::make_unique<RecordingResponder>(call.box);
  call.handled = dispatch(table, app, request);
  return call;
}

inline Call invoke(shell::Application& app, std::string command, std::string body = "{}") {
  return invoke(app, make_request(std::move(command), std::move(body)));
}

}  // namespace tarnwick::lib::test_support

#endif  // TARNWICK_LIB_SHELL_FAKES_H_
