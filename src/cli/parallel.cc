/*
 * Shares one atomic counter between the calling thread and its helpers: each takes the next index
 * until the count or `stop` ends its loop, and the helpers are joined before the return.
 */
#include "cli/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tarnwick::cli {

namespace {

constexpr unsigned kMaxThreads = 8;

}  // namespace

void for_each_index(size_t count, size_t per_thread, const std::function<void(size_t)>& work,
                    const std::function<bool()>& stop) {
  unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  // With per_thread 16, 7 items give 0 and stay on this thread, while 40 allow 2 threads. A
  // per_thread of 0 must not reach the division.
  size_t wanted = per_thread == 0 ? count : count / per_thread;
  unsigned threads = static_cast<unsigned>(std::min<size_t>({wanted, hardware, kMaxThreads}));

  std::atomic<size_t> next{0};
  auto drain = [&] {
    while (!(stop && stop())) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      work(i);
    }
  };
  if (threads <= 1) {
    drain();
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(drain);
    } catch (...) {
      // No thread to be had: the ones running, and this one, do the rest.
      break;
    }
  }
  drain();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace tarnwick::cli
