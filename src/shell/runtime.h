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
  // What the worker hands back: its value, or the text of what it threw.
  // The text is taken on the worker, so no exception object is shared
  // between the two threads.
  struct Outcome {
    std::optional<T> value;
    std::string failure;
  };
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> answer = promise->get_future();
  // The job holds the only reference to the promise, so a runtime that drops
  // the job unrun breaks the promise and ends the wait.
  runtime.spawn_blocking([promise = std::move(promise), job = std::move(job)]() mutable {
    Outcome outcome;
    try {
      outcome.value.emplace(job());
    } catch (const std::exception& e) {
      outcome.failure = e.what();
    } catch (...) {
      outcome.failure = "the worker failed";
    }
    promise->set_value(std::move(outcome));
  });
  try {
    Outcome outcome = answer.get();
    if (outcome.value.has_value()) return std::move(outcome.value);
    failure = std::move(outcome.failure);
  } catch (const std::future_error&) {
    failure = "the worker was dropped before it ran";
  }
  return std::nullopt;
}

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_RUNTIME_H_
