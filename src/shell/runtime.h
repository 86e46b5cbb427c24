// The asynchronous runtime of the desktop application: tasks that may wait,
// and a pool of blocking workers. A task that blocks (on a dialog, on
// run_off_thread) never keeps another task from starting.
#ifndef TARNWICK_SHELL_RUNTIME_H_
#define TARNWICK_SHELL_RUNTIME_H_

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tarnwick::shell {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Starts `task` on a task thread and returns at once.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `job` on a blocking worker and returns at once.
  virtual void spawn_blocking(std::function<void()> job) = 0;
};

// Runs `job` on a blocking worker of `runtime` and waits for its value. An
// exception thrown by `job`, or a runtime that drops it unrun, ends the wait
// with the failure text in `failure` and no value.
template <typename T>
std::optional<T> run_off_thread(Runtime& runtime, std::function<T()> job, std::string& failure) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  // The job holds the only reference to the promise, so a runtime that drops
  // the job unrun breaks the promise and ends the wait.
  runtime.spawn_blocking([promise = std::move(promise), job = std::move(job)]() mutable {
    try {
      promise->set_value(job());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    failure = "the worker was dropped before it ran";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "the worker failed";
  }
  return std::nullopt;
}

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_RUNTIME_H_
