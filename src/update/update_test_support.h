// Fixtures of the update path's tests: a clock the test sets, and an
// Updater that answers from a script, counts its calls and can be held
// inside a call while the test looks at the path from another thread.
#ifndef TARNWICK_UPDATE_UPDATE_TEST_SUPPORT_H_
#define TARNWICK_UPDATE_UPDATE_TEST_SUPPORT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "support/clock.h"
#include "update/updater.h"

namespace tarnwick::update::test_support {

class FakeClock final : public support::Clock {
 public:
  explicit FakeClock(uint64_t now) : now_(now) {}
  uint64_t now_ms() override { return now_.load(); }
  std::chrono::steady_clock::time_point monotonic_now() override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_.load()));
  }
  void set(uint64_t now) { now_.store(now); }

 private:
  std::atomic<uint64_t> now_;
};

inline Release release(std::string version, std::optional<std::string> date = "2026-03-01",
                       std::optional<std::string> notes = "Fixes") {
  return Release{std::move(version), std::move(date), std::move(notes)};
}

class ScriptedUpdater final : public Updater {
 public:
  // Answers of check, in order; the last one repeats once the rest are used.
  void script_check(CheckOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    checks_.push_back(std::move(outcome));
  }
  // What download reports before it answers `outcome`.
  void script_download(std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks, StepOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_ = std::move(chunks);
    download_ = outcome;
  }
  void script_install(StepOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    install_ = outcome;
  }
  // Run inside check or download, before they answer (on the caller's
  // thread): a test holds the call there.
  std::function<void()> during_check;
  std::function<void()> during_download;

  CheckOutcome check() override {
    ++check_calls;
    if (during_check) during_check();
    std::lock_guard<std::mutex> lock(mutex_);
    CheckOutcome answer = checks_.empty() ? CheckOutcome(std::nullopt) : checks_.front();
    if (checks_.size() > 1) checks_.pop_front();
    return answer;
  }

  StepOutcome download(const ProgressCallback& progress) override {
    ++download_calls;
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks;
    StepOutcome answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunks = chunks_;
      answer = download_;
    }
    for (const auto& [received, total] : chunks) progress(received, total);
    if (during_download) during_download();
    return answer;
  }

  StepOutcome install_and_restart() override {
    ++install_calls;
    std::lock_guard<std::mutex> lock(mutex_);
    return install_;
  }

  std::atomic<int> check_calls{0};
  std::atomic<int> download_calls{0};
  std::atomic<int> install_calls{0};

 private:
  std::mutex mutex_;
  std::deque<CheckOutcome> checks_;                                   // guarded by mutex_
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks_;  // guarded by mutex_
  StepOutcome download_;                                              // guarded by mutex_
  StepOutcome install_ = UpdateFault::kInstallFailed;                 // guarded by mutex_
};

}  // namespace tarnwick::update::test_support

#endif  // TARNWICK_UPDATE_UPDATE_TEST_SUPPORT_H_
