// A task spawner for tests: every job runs on a thread of its own, and the
// object joins them all when it goes away, so a job that outlives the wait
// for it (a late answer) still ends before the test does.
#ifndef TARNWICK_TESTING_THREAD_TASKS_H_
#define TARNWICK_TESTING_THREAD_TASKS_H_

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::testing {

class ThreadTasks {
 public:
  ThreadTasks() = default;
  ~ThreadTasks() { join(); }
  ThreadTasks(const ThreadTasks&) = delete;
  ThreadTasks& operator=(const ThreadTasks&) = delete;

  void spawn(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back(std::move(job));
  }

  // A spawner function bound to this object.
  std::function<void(std::function<void()>)> spawner() {
    return [this](std::function<void()> job) { spawn(std::move(job)); };
  }

  size_t spawned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
  }

  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;  // guarded by mutex_
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_THREAD_TASKS_H_
