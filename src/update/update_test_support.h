// Fixtures of the update path's tests: a clock the test sets, releases, and
// the scripted Updater (testing/scripted_updater.h).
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
#include "testing/scripted_updater.h"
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

// The scripted updater is the one every test of the update seam shares.
using ::tarnwick::testing::ScriptedUpdater;

}  // namespace tarnwick::update::test_support

#endif  // TARNWICK_UPDATE_UPDATE_TEST_SUPPORT_H_
