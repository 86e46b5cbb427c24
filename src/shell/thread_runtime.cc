/*
 * Runs submitted jobs on detached threads that the pool starts when needed and then reuses. submit
 * queues a job under the mutex and either wakes a waiting thread or starts one; work takes jobs
 * from the front, runs each without the lock and waits again until the pool is closed. Pool and
 * threads share one State, which outlives the pool for as long as a thread holds it.
 */
#include "shell/thread_runtime.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>

#include "support/mutex.h"

namespace tarnwick::shell {

struct ThreadPool::State {
  std::string prefix;
  std::size_t max_threads = 0;
  support::Mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> jobs TW_GUARDED_BY(mutex);
  std::size_t threads TW_GUARDED_BY(mutex) = 0;
  std::size_t idle TW_GUARDED_BY(mutex) = 0;
  bool closed TW_GUARDED_BY(mutex) = false;
};

namespace {

void work(const std::shared_ptr<ThreadPool::State>& state, std::size_t number) {
  // Linux refuses a longer name outright instead of cutting it; tw-blocking-63 has 14 characters
  // and fits.
  std::string name = (state->prefix + std::to_string(number)).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
  support::MutexLock lock(state->mutex);
  for (;;) {
    while (state->jobs.empty() && !state->closed) {
      ++state->idle;
      lock.wait(state->ready);
      --state->idle;
    }
    if (state->closed) break;
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The job's own caller learns of it (run_off_thread keeps the
      // exception); the thread stays for the next job.
    }
    // Destroys what the job captured before the lock is taken again, since a destructor there may
    // itself submit to this pool.
    job = nullptr;
    lock.lock();
  }
  --state->threads;
}

}  // namespace

ThreadPool::ThreadPool(std::string name_prefix, std::size_t max_threads) : state_(std::make_shared<State>()) {
  state_->prefix = std::move(name_prefix);
  state_->max_threads = max_threads;
}

ThreadPool::~ThreadPool() { shut_down(); }

bool ThreadPool::submit(std::function<void()> job) {
  support::MutexLock lock(state_->mutex);
  if (state_->closed) return false;
  state_->jobs.push_back(std::move(job));
  // A notified thread counts as idle until it wakes, so the queue length is compared with idle:
  // with one idle thread, a second job queued before it wakes gives 2 > 1 and starts another
  // thread.
  if (state_->jobs.size() <= state_->idle || state_->threads >= state_->max_threads) {
    state_->ready.notify_one();
    return true;
  }
  std::size_t number = state_->threads++;
  try {
    std::thread(work, state_, number).detach();
  } catch (const std::system_error&) {
    --state_->threads;
    if (state_->threads == 0) {
      // Nobody would ever take it.
      std::function<void()> dropped = std::move(state_->jobs.back());
      state_->jobs.pop_back();
      lock.unlock();
      return false;
    }
    state_->ready.notify_one();
  }
  return true;
}

void ThreadPool::shut_down() {
  // Outlives the lock below, so the destructors of dropped jobs run unlocked. A second call, as
  // from the pool's destructor, finds the queue empty.
  std::deque<std::function<void()>> dropped;
  {
    support::MutexLock lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->jobs);
  }
  state_->ready.notify_all();
}

std::size_t ThreadPool::thread_count() const {
  support::MutexLock lock(state_->mutex);
  return state_->threads;
}

ThreadRuntime::ThreadRuntime()
    : tasks_("tw-task-", kMaxThreadsPerPool), blocking_("tw-blocking-", kMaxThreadsPerPool) {}

void ThreadRuntime::spawn(std::function<void()> task) { tasks_.submit(std::move(task)); }

void ThreadRuntime::spawn_blocking(std::function<void()> job) { blocking_.submit(std::move(job)); }

void ThreadRuntime::shut_down() {
  tasks_.shut_down();
  blocking_.shut_down();
}

}  // namespace tarnwick::shell
