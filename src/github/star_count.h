// The repository's star count, asked at most once a day per process.
//
// StarSource is where a count comes from (the HTTPS one lives in
// github_client). StarCount remembers when it last asked and answers none,
// without asking, until 86,400 whole seconds have passed on the monotonic
// clock since that attempt, whether the attempt gave a count or not. No
// failure is ever reported: every failure is simply no count.
//
// Threads: one StarCount per process, shared; fetch runs on blocking
// workers. The lock guards only the instant of the last attempt and is held
// only to read and record it, never while the source is asked, so of two
// calls at the same time one asks and the other answers none at once.
#ifndef TARNWICK_GITHUB_STAR_COUNT_H_
#define TARNWICK_GITHUB_STAR_COUNT_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "support/clock.h"
#include "support/mutex.h"

namespace tarnwick::github {

class StarSource {
 public:
  virtual ~StarSource() = default;
  // Blocks until it has an answer; none when there is no count to give.
  virtual std::optional<uint64_t> stars() = 0;
};

inline constexpr std::chrono::seconds kAttemptInterval{86'400};

class StarCount {
 public:
  explicit StarCount(std::shared_ptr<StarSource> source,
                     std::shared_ptr<support::Clock> clock = std::make_shared<support::SystemClock>());

  StarCount(const StarCount&) = delete;
  StarCount& operator=(const StarCount&) = delete;

  // The source's answer, or none when an attempt was made less than a day
  // ago. The attempt is recorded before the source is asked.
  std::optional<uint64_t> fetch();

 private:
  const std::shared_ptr<StarSource> source_;
  const std::shared_ptr<support::Clock> clock_;
  support::Mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_attempt_ TW_GUARDED_BY(mutex_);
};

}  // namespace tarnwick::github

#endif  // TARNWICK_GITHUB_STAR_COUNT_H_
