// An Updater for tests of the update path and of the commands over it, and
// for the browser test host: it answers from a script, counts its calls and
// can be held inside a call while the test looks at the path from another
// thread. Unscripted, a check finds no release, a download succeeds and an
// install fails. Any thread may call it.
#ifndef TARNWICK_TESTING_SCRIPTED_UPDATER_H_
#define TARNWICK_TESTING_SCRIPTED_UPDATER_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "update/updater.h"

namespace tarnwick::testing {

class ScriptedUpdater final : public update::Updater {
 public:
  // Answers of check, in order; the last one repeats once the rest are used.
  void script_check(update::CheckOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    checks_.push_back(std::move(outcome));
  }
  // Every later check answers `outcome`, whatever was scripted before.
  void answer_checks(update::CheckOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    checks_.clear();
    checks_.push_back(std::move(outcome));
  }
  // What download reports before it answers `outcome`.
  void script_download(std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks, update::StepOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_ = std::move(chunks);
    download_ = outcome;
  }
  void script_install(update::StepOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    install_ = outcome;
  }
  // Run inside check or download, before they answer (on the caller's
  // thread): a test holds the call there.
  std::function<void()> during_check;
  std::function<void()> during_download;

  update::CheckOutcome check() override {
    ++check_calls;
    if (during_check) during_check();
    std::lock_guard<std::mutex> lock(mutex_);
    update::CheckOutcome answer = checks_.empty() ? update::CheckOutcome(std::nullopt) : checks_.front();
    if (checks_.size() > 1) checks_.pop_front();
    return answer;
  }

  update::StepOutcome download(const update::ProgressCallback& progress) override {
    ++download_calls;
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks;
    update::StepOutcome answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunks = chunks_;
      answer = download_;
    }
    for (const auto& [received, total] : chunks) progress(received, total);
    if (during_download) during_download();
    return answer;
  }

  update::StepOutcome install_and_restart() override {
    ++install_calls;
    std::lock_guard<std::mutex> lock(mutex_);
    return install_;
  }

  std::atomic<int> check_calls{0};
  std::atomic<int> download_calls{0};
  std::atomic<int> install_calls{0};

 private:
  std::mutex mutex_;
  std::deque<update::CheckOutcome> checks_;                            // guarded by mutex_
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> chunks_;   // guarded by mutex_
  update::StepOutcome download_;                                       // guarded by mutex_
  update::StepOutcome install_ = update::UpdateFault::kInstallFailed;  // guarded by mutex_
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_SCRIPTED_UPDATER_H_
