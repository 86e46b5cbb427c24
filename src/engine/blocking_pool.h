// BlockingPool: the two worker threads of one project engine and the job
// queue they share. Every ticket file write and every full rebuild of the
// engine runs here, off the threads of the commands and of the watcher.
//
// The queue holds at most two waiting jobs: a third caller waits inside
// submit until a worker takes one, so a storm of writes holds its callers
// back instead of piling up work. A caller that wants the answer uses run,
// which hands the job a reply channel of its own (capacity 1) and waits on it.
//
// A job that throws does not end its worker: the worker catches it and goes
// on, and the caller waiting in run gets an `internal` error. Without that,
// two bad jobs would leave the engine unable to write at all.
//
// Thread rules: submit and run may be called from any thread except a worker
// of the same pool running a job (no job submits another job: with both
// workers busy that would wait for ever). Shutting down closes the queue,
// lets the queued jobs run, and joins the workers, except the calling thread
// itself when it is one of them: that worker ends on its own once the queue
// is drained. Workers keep the queue's state alive by themselves, so a
// worker left to end after the pool is gone touches no freed memory.
#ifndef TARNWICK_ENGINE_BLOCKING_POOL_H_
#define TARNWICK_ENGINE_BLOCKING_POOL_H_

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/error/error.h"
#include "core/error/result.h"
#include "support/reply_channel.h"

namespace tarnwick::engine {

inline constexpr size_t kJobQueueCapacity = 2;
inline constexpr size_t kBlockingWorkerCount = 2;
// Linux keeps 15 characters of a thread's name; the index follows.
inline constexpr std::string_view kBlockingWorkerPrefix = "tw-blocking-";

// "Blocking worker stopped": no worker took the job, or it ended without
// answering.
AppError blocking_worker_stopped();

// The error of a job that threw instead of answering.
AppError blocking_job_failed(const std::exception_ptr& thrown);

class BlockingPool {
 public:
  // Runs once on a worker and owns what it uses.
  using Job = std::function<void()>;

  // Creates the queue and starts worker 0, then worker 1. A thread that
  // cannot be started gives "Starting blocking worker failed: {}" (internal,
  // not recoverable); the queue is closed and a worker already running ends.
  static Result<std::unique_ptr<BlockingPool>> create();

  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues `job`, waiting while the queue is full. Fails with
  // blocking_worker_stopped when the pool is shut down or no worker is left;
  // the job is then dropped unrun.
  Status submit(Job job);

  // Runs `work` on a worker and waits for its answer without a time limit.
  // A failed submit is returned unchanged; a job that throws answers
  // blocking_job_failed; a job dropped without answering gives
  // blocking_worker_stopped. `work` is destroyed on the worker before the
  // answer is sent.
  template <typename T>
  Result<T> run(std::function<Result<T>()> work) {
    auto channel = std::make_shared<support::ReplyChannel<Result<T>>>();
    auto sender = std::make_shared<support::ReplySender<Result<T>>>(channel);
    Status submitted = submit([sender, work = std::move(work)]() mutable {
      std::optional<Result<T>> answer;
      try {
        answer.emplace(work());
      } catch (...) {
        answer.emplace(blocking_job_failed(std::current_exception()));
      }
      // What the work holds (a reference to its engine, say) goes before the
      // caller is answered, so a caller that lets go of the engine next is
      // the one that tears it down.
      work = nullptr;
      sender->send(std::move(*answer));
    });
    if (!submitted.ok()) return std::move(submitted).error();
    std::optional<Result<T>> reply = channel->receive();
    if (!reply.has_value()) return blocking_worker_stopped();
    return std::move(*reply);
  }

  // Closes the queue (later submits fail), lets the queued jobs run and joins
  // every worker but the calling thread. Safe to call more than once.
  void shut_down();

  // Whether the calling thread is one of this pool's workers.
  bool on_worker_thread() const;

  struct Queue;

 private:
  BlockingPool();

  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> workers_;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_BLOCKING_POOL_H_
