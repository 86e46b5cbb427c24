#include "support/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnwick::support {

namespace {

unsigned threads_for(size_t count, const SpreadOptions& options) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned limit = std::min(options.max_threads != 0 ? options.max_threads : cores, kMaxSpreadThreads);
  const size_t wanted = options.per_thread == 0 ? count : count / options.per_thread;
  return static_cast<unsigned>(std::clamp<size_t>(wanted, 1, limit));
}

}  // namespace

void for_each_index(size_t count, const std::function<void(size_t)>& work, const SpreadOptions& options) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;  // guarded by failure_mutex
  auto drain = [&] {
    try {
      while (!failed.load(std::memory_order_relaxed) && !(options.stop && options.stop())) {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        work(i);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  };

  const unsigned threads = threads_for(count, options);
  std::vector<std::thread> helpers;
  if (threads > 1) {
    try {
      helpers.reserve(threads - 1);
    } catch (...) {
      // No room to keep helpers: this thread does it all.
    }
  }
  // Room is reserved first, so keeping a started thread cannot fail and
  // leave it joinable on the way out (which would end the process).
  while (helpers.size() + 1 < threads && helpers.size() < helpers.capacity()) {
    std::thread started;
    try {
      started = options.start_thread ? options.start_thread(drain) : std::thread(drain);
    } catch (...) {
      // No thread to be had: the ones running, and this one, do the rest.
      break;
    }
    helpers.push_back(std::move(started));
  }
  drain();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnwick::support
