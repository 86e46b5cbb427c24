// The hand-offs to the system for tests and the browser test host: each is
// recorded, in order, and answered as the test says (accepted unless told
// otherwise). Any thread may hand off and read.
#ifndef TARNWICK_TESTING_RECORDING_HANDOFF_H_
#define TARNWICK_TESTING_RECORDING_HANDOFF_H_

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "handoff/handoff.h"

namespace tarnwick::testing {

class RecordingHandoff final : public handoff::Handoff {
 public:
  enum class Kind { kWeb, kOpen, kReveal };
  struct Handed {
    Kind kind;
    std::string target;  // the address, or the path as given
    bool operator==(const Handed&) const = default;
  };

  bool open_web_url(std::string_view address) override { return hand(Kind::kWeb, std::string(address)); }
  bool open_in_default_app(const std::filesystem::path& path) override { return hand(Kind::kOpen, path.string()); }
  bool reveal_in_finder(const std::filesystem::path& path) override { return hand(Kind::kReveal, path.string()); }

  // What every later hand-off answers.
  void set_accept(bool accept) {
    std::lock_guard lock(mutex_);
    accept_ = accept;
  }
  // Every hand-off so far, in order.
  std::vector<Handed> handed() const {
    std::lock_guard lock(mutex_);
    return handed_;
  }
  // The targets of one kind, in order.
  std::vector<std::string> web_urls() const { return targets(Kind::kWeb); }
  std::vector<std::filesystem::path> opened() const { return paths(Kind::kOpen); }
  std::vector<std::filesystem::path> revealed() const { return paths(Kind::kReveal); }

 private:
  bool hand(Kind kind, std::string target) {
    std::lock_guard lock(mutex_);
    handed_.push_back({kind, std::move(target)});
    return accept_;
  }
  std::vector<std::string> targets(Kind kind) const {
    std::vector<std::string> out;
    for (const Handed& handed : handed()) {
      if (handed.kind == kind) out.push_back(handed.target);
    }
    return out;
  }
  std::vector<std::filesystem::path> paths(Kind kind) const {
    std::vector<std::filesystem::path> out;
    for (std::string& target : targets(kind)) out.emplace_back(std::move(target));
    return out;
  }

  mutable std::mutex mutex_;
  bool accept_ = true;          // guarded by mutex_
  std::vector<Handed> handed_;  // guarded by mutex_
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTING_RECORDING_HANDOFF_H_
