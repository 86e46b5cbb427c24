// The desktop application's runtime: one pool of task threads and one of
// blocking workers. Each pool grows a thread whenever a job arrives and no
// thread is idle, so a task that blocks (on a dialog, on run_off_thread)
// never keeps a later one from starting. Threads that have grown stay for the
// life of the runtime and wait for the next job.
//
// A job that throws ends neither its thread nor the runtime. Shutting down
// drops the jobs not yet started; jobs running go on to their end on threads
// that are no longer joined, so quitting never waits for them.
#ifndef TARNWICK_SHELL_THREAD_RUNTIME_H_
#define TARNWICK_SHELL_THREAD_RUNTIME_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "shell/runtime.h"

namespace tarnwick::shell {

class ThreadPool {
 public:
  // Threads are named `name_prefix` followed by their number (Linux keeps 15
  // characters). At most `max_threads` run; beyond that jobs wait.
  ThreadPool(std::string name_prefix, std::size_t max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // False (and `job` dropped) once shut down, or when no thread can be
  // started at all.
  bool submit(std::function<void()> job);
  void shut_down();

  std::size_t thread_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

class ThreadRuntime : public Runtime {
 public:
  static constexpr std::size_t kMaxThreadsPerPool = 64;

  ThreadRuntime();
  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> job) override;
  void shut_down();

 private:
  ThreadPool tasks_;
  ThreadPool blocking_;
};

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_THREAD_RUNTIME_H_
