// Counting the threads of the test process, for tests that check that
// threads are started and joined; work let go on many threads at once; and
// telling a ThreadSanitizer build.
#ifndef TARNWICK_TESTING_THREADS_H_
#define TARNWICK_TESTING_THREADS_H_

#include <barrier>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnwick::testing {

// The threads of this process now. ThreadSanitizer starts a thread of its
// own along with the first one the process starts; one thread started and
// joined before the first count makes that one part of every count, so a
// test run in a process of its own counts as one run after others.
inline size_t thread_count() {
  static const bool settled = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)settled;
  size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Waits until the process has `count` threads: a thread started from
// another one may show up a moment after the call that asked for it, and a
// thread left to end by itself takes a moment too.
inline bool threads_reach(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (thread_count() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The threads of this process whose name starts with `prefix`: what a test
// counts when other threads (the sanitizer's, a thread still ending) may come
// and go beside the ones it means.
inline size_t threads_named(std::string_view prefix) {
  size_t count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with(prefix)) ++count;
  }
  return count;
}

// Waits until `count` threads of this process carry a name starting with
// `prefix`: a thread names itself a moment after it starts.
inline bool threads_named_reach(std::string_view prefix, size_t count,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (threads_named(prefix) != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs `work(i)` for i in [0, count) on as many threads, all let go at once.
inline void at_once(int count, const std::function<void(int)>& work) {
  std::barrier start(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// Whether this build runs under ThreadSanitizer. It makes every fork and
// every process a test starts slow, and sees nothing between processes, so a
// test that repeats process-level work many times may do fewer rounds under
// it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_THREADS_H_
