// Threads that fill a shell::MainQueue at once, for the tests of each way the
// queue is drained (by hand, by a GLib loop): every poster posts its indexes
// 0, 1, 2, ... in order, each `job_every`-th one as a job that records it
// and the others as messages to the view numbered like the poster. What the
// drain delivers goes to deliver(); arrived_in_order() then says whether
// each poster's indexes all came out, in its own order.
//
// Threads: the posters run on threads of their own; deliver() and the jobs
// run on the draining thread.
#ifndef TARNWICK_TESTING_POSTER_STORM_H_
#define TARNWICK_TESTING_POSTER_STORM_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_queue.h"

namespace tarnwick::testing {

class PosterStorm {
 public:
  PosterStorm(shell::MainQueue& queue, int posters, int each, int job_every)
      : queue_(queue), each_(each), job_every_(job_every), received_(static_cast<size_t>(posters)) {}
  ~PosterStorm() { join(); }
  PosterStorm(const PosterStorm&) = delete;
  PosterStorm& operator=(const PosterStorm&) = delete;

  void start() {
    for (size_t p = 0; p < received_.size(); ++p) {
      threads_.emplace_back([this, p] {
        for (int i = 0; i < each_; ++i) {
          if (i % job_every_ == 0) {
            queue_.post([this, p, i] { received_[p].push_back(i); });
          } else {
            queue_.post_message(p, 1, std::to_string(i));
          }
        }
        finished_.fetch_add(1);
      });
    }
  }
  void join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  // How many posters have posted everything.
  int finished() const { return finished_.load(); }
  bool all_finished() const { return finished() == static_cast<int>(received_.size()); }

  // The drain's delivery: a batch such as "[1,3,5]" holds indexes of the
  // poster numbered `view`.
  void deliver(std::uint64_t view, std::uint64_t, const std::string& batch) {
    std::string number;
    for (char c : batch.substr(1)) {
      if (c == ',' || c == ']') {
        received_[view].push_back(std::stoi(number));
        number.clear();
      } else {
        number.push_back(c);
      }
    }
  }

  ::testing::AssertionResult arrived_in_order() const {
    for (size_t p = 0; p < received_.size(); ++p) {
      const std::vector<int>& got = received_[p];
      if (got.size() != static_cast<size_t>(each_)) {
        return ::testing::AssertionFailure() << "poster " << p << ": " << got.size() << " of " << each_ << " arrived";
      }
      for (int i = 0; i < each_; ++i) {
        if (got[static_cast<size_t>(i)] != i) {
          return ::testing::AssertionFailure()
                 << "poster " << p << ": " << got[static_cast<size_t>(i)] << " arrived where " << i << " was due";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  shell::MainQueue& queue_;
  const int each_;
  const int job_every_;
  std::vector<std::vector<int>> received_;  // by poster; the draining thread's
  std::atomic<int> finished_{0};
  std::vector<std::thread> threads_;
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_POSTER_STORM_H_
