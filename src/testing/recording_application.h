// An application handle for tests of code that stands on the shell: it
// records what is emitted and what exit is asked for, runs posted work when
// the test drains it, starts runtime jobs on threads of their own and has no
// dialogs (every dialog answers nothing). Its menu is the shell's default,
// and the menus set on it are kept.
#ifndef TARNWICK_TESTING_RECORDING_APPLICATION_H_
#define TARNWICK_TESTING_RECORDING_APPLICATION_H_

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/runtime.h"
#include "shell/state.h"

namespace tarnwick::testing {

class RecordingApplication : public shell::Application {
 public:
  struct Emitted {
    std::string event;
    std::string payload;
    bool operator==(const Emitted&) const = default;
  };

  void emit(const std::string& event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({event, std::move(payload_json)});
  }
  void post_to_main(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(job));
  }
  void request_exit(int status) override {
    std::lock_guard lock(mutex_);
    exit_status_ = status;
  }
  shell::Runtime& runtime() override { return runtime_; }
  shell::DialogService& dialogs() override { return dialogs_; }
  shell::StateRegistry& states() override { return states_; }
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
  std::optional<int> exit_status() const {
    std::lock_guard lock(mutex_);
    return exit_status_;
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

 private:
  class ThreadPerJob : public shell::Runtime {
   public:
    void spawn(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
    void spawn_blocking(std::function<void()> job) override { std::thread(std::move(job)).detach(); }
  };
  class NoDialogs : public shell::DialogService {
   public:
    std::vector<shell::DialogEntry> open(const shell::DialogRequest&) override { return {}; }
  };

  mutable std::mutex mutex_;
  std::vector<Emitted> emitted_;
  std::vector<std::function<void()>> posted_;
  std::optional<int> exit_status_;
  std::vector<shell::Menu> menus_;
  ThreadPerJob runtime_;
  NoDialogs dialogs_;
  shell::StateRegistry states_;
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_RECORDING_APPLICATION_H_
