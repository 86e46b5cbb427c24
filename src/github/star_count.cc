#include "github/star_count.h"

#include <utility>

#include "support/mutex.h"

namespace tarnwick::github {

StarCount::StarCount(std::shared_ptr<StarSource> source, std::shared_ptr<support::Clock> clock)
    : source_(std::move(source)), clock_(std::move(clock)) {}

std::optional<uint64_t> StarCount::fetch() {
  {
    support::MutexLock lock(mutex_);
    const auto now = clock_->monotonic_now();
    if (last_attempt_ && std::chrono::duration_cast<std::chrono::seconds>(now - *last_attempt_) < kAttemptInterval) {
      return std::nullopt;
    }
    last_attempt_ = now;
  }
  if (!source_) return std::nullopt;
  // A count is nice to have; a source that fails in any way gives none.
  try {
    return source_->stars();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tarnwick::github
