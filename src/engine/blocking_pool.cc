#include "engine/blocking_pool.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <system_error>

#include "support/mutex.h"

namespace tarnwick::engine {

struct BlockingPool::Queue {
  support::Mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<Job> jobs TW_GUARDED_BY(mutex);
  bool closed TW_GUARDED_BY(mutex) = false;
  size_t live_workers TW_GUARDED_BY(mutex) = 0;

  void close() {
    {
      support::MutexLock lock(mutex);
      closed = true;
    }
    not_empty.notify_all();
    not_full.notify_all();
  }
};

namespace {

void name_this_thread(const std::string& name) {
  // Naming is a help for debuggers and tools only; a refusal changes nothing.
  (void)pthread_setname_np(pthread_self(), name.c_str());
}

// One worker: take the next job, run it, repeat until the queue is closed
// and drained. The job is destroyed before the next wait, so a job that held
// the last reference to its engine tears the engine down here and now.
void work_loop(std::shared_ptr<BlockingPool::Queue> queue, std::string name) {
  name_this_thread(name);
  for (;;) {
    BlockingPool::Job job;
    {
      support::MutexLock lock(queue->mutex);
      lock.wait(queue->not_empty, [&]() TW_REQUIRES(queue->mutex) { return queue->closed || !queue->jobs.empty(); });
      if (queue->jobs.empty()) break;  // closed and drained
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    queue->not_full.notify_one();
    try {
      job();
    } catch (...) {
      // The job's caller has its answer already (run catches inside the
      // job); a bare submitted job has no caller. Either way the worker stays.
    }
    job = nullptr;
  }
  support::MutexLock lock(queue->mutex);
  --queue->live_workers;
}

}  // namespace

AppError blocking_worker_stopped() { return AppError(ErrorCode::kInternal, "Blocking worker stopped", false); }

AppError blocking_job_failed(const std::exception_ptr& thrown) {
  std::string what = "unknown exception";
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  return AppError(ErrorCode::kInternal, "A blocking job failed: " + what, false);
}

BlockingPool::BlockingPool() : queue_(std::make_shared<Queue>()) {}

Result<std::unique_ptr<BlockingPool>> BlockingPool::create() {
  std::unique_ptr<BlockingPool> pool(new BlockingPool());
  for (size_t index = 0; index < kBlockingWorkerCount; ++index) {
    std::string name = std::string(kBlockingWorkerPrefix) + std::to_string(index);
    try {
      {
        support::MutexLock lock(pool->queue_->mutex);
        ++pool->queue_->live_workers;
      }
      pool->workers_.emplace_back(work_loop, pool->queue_, std::move(name));
    } catch (const std::system_error& error) {
      {
        support::MutexLock lock(pool->queue_->mutex);
        --pool->queue_->live_workers;
      }
      pool->shut_down();
      return AppError(ErrorCode::kInternal, std::string("Starting blocking worker failed: ") + error.what(), false);
    }
  }
  return pool;
}

BlockingPool::~BlockingPool() { shut_down(); }

Status BlockingPool::submit(Job job) {
  // Once the job is queued it may run, and end the pool's owner, before this
  // call returns: from there on only the local reference to the queue is used.
  const std::shared_ptr<Queue> queue = queue_;
  {
    support::MutexLock lock(queue->mutex);
    lock.wait(queue->not_full,
              [&]() TW_REQUIRES(queue->mutex) { return queue->closed || queue->jobs.size() < kJobQueueCapacity; });
    if (queue->closed || queue->live_workers == 0) return blocking_worker_stopped();
    queue->jobs.push_back(std::move(job));
  }
  queue->not_empty.notify_one();
  return {};
}

void BlockingPool::shut_down() {
  queue_->close();
  const std::thread::id self = std::this_thread::get_id();
  for (std::thread& worker : workers_) {
    if (!worker.joinable()) continue;
    if (worker.get_id() == self) {
      worker.detach();  // a worker never joins itself; it ends once the queue is drained
    } else {
      worker.join();
    }
  }
}

bool BlockingPool::on_worker_thread() const {
  const std::thread::id self = std::this_thread::get_id();
  for (const std::thread& worker : workers_) {
    if (worker.joinable() && worker.get_id() == self) return true;
  }
  return false;
}

}  // namespace tarnwick::engine
