// An application handle for tests and benchmarks of code that stands on the
// shell: it records what is emitted (and lets a test wait for it) and every
// exit asked for, keeps posted work until the test drains it, starts each
// runtime job on a thread of its own, and opens no dialog unless the test
// gives it a dialog service. Its menu is the shell's default, and the menus
// set on it are kept.
//
// Teardown: the shared states go first, so engines they hold stop while the
// rest of the application (the target of their events) still stands; then
// the runtime joins its threads.
#ifndef TARNWICK_TESTING_RECORDING_APPLICATION_H_
#define TARNWICK_TESTING_RECORDING_APPLICATION_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/menu.h"
#include "shell/runtime.h"
#include "shell/state.h"

namespace tarnwick::testing {

// Tasks and blocking jobs each on a thread of their own, joined when the
// runtime goes (or by join). With drop_jobs, blocking jobs are dropped unrun.
// Not the shell's ThreadRuntime: no pools, no queue, nothing shared.
class ThreadPerJobRuntime final : public shell::Runtime {
 public:
  ~ThreadPerJobRuntime() override { join(); }
  void spawn(std::function<void()> task) override { start(std::move(task)); }
  void spawn_blocking(std::function<void()> job) override {
    if (drop_jobs) return;
    start(std::move(job));
  }
  // Waits for every thread started so far, and for those they start.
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

class RecordingApplication : public shell::Application {
 public:
  struct Emitted {
    std::string event;
    std::string payload;
    bool operator==(const Emitted&) const = default;
  };

  // Notifies under the lock: a waiter that sees the event may end the test,
  // and this application with it, as soon as the lock is free, while the
  // engine's worker that emitted it is still running; a notify after the
  // unlock could then reach a condition variable already destroyed.
  void emit(const std::string& event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({event, std::move(payload_json)});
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
  shell::DialogService& dialogs() override { return dialog_service != nullptr ? *dialog_service : no_dialogs_; }
  shell::StateRegistry& states() override { return *states_; }
  // The shell's default menu; set_menu keeps what it is given.
  Result<shell::Menu> default_menu() override { return shell::default_menu("Tarnwick"); }
  Status set_menu(const shell::Menu& menu) override {
    std::lock_guard lock(mutex_);
    menus_.push_back(menu);
    return {};
  }

  std::vector<shell::Menu> menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
  }
  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  // Waits until an emitted payload holds `needle`.
  bool wait_for_payload(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const Emitted& e : emitted_) {
        if (e.payload.find(needle) != std::string::npos) return true;
      }
      return false;
    });
  }
  // Every exit asked for, in order.
  std::vector<int> exit_requests() const {
    std::lock_guard lock(mutex_);
    return exit_requests_;
  }
  // Runs what was posted so far, as the main thread would.
  void drain() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(posted_);
    }
    for (auto& job : jobs) job();
  }
  ThreadPerJobRuntime& threads() { return runtime_; }
  // The dialogs the code under test opens, in place of none; must outlive
  // the calls.
  shell::DialogService* dialog_service = nullptr;

 private:
  class NoDialogs final : public shell::DialogService {
   public:
    std::vector<shell::DialogEntry> open(const shell::DialogRequest&) override { return {}; }
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Emitted> emitted_;
  std::vector<std::function<void()>> posted_;
  std::vector<int> exit_requests_;
  std::vector<shell::Menu> menus_;
  NoDialogs no_dialogs_;
  ThreadPerJobRuntime runtime_;
  // Last: goes first (see the teardown above).
  std::unique_ptr<shell::StateRegistry> states_ = std::make_unique<shell::StateRegistry>();
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_RECORDING_APPLICATION_H_
