/*
 * Works out the level a request leads to without touching any state, then hands the factor to the
 * web view and records the level only after the view accepted it. An early return on a refusal is
 * what keeps the old level.
 */
#include "zoom/zoom.h"

#include <algorithm>
#include <string>

#include "support/mutex.h"

namespace tarnwick::zoom {
namespace {

// The order must match ZoomIntent's enumerators: the words are indexed by the enumerator's value,
// and a word's index is cast back to an intent.
constexpr std::array<std::string_view, 3> kIntentWords{"in", "out", "reset"};

Status apply(shell::WebView& view, uint16_t level) { return view.set_zoom_factor(static_cast<double>(level) / 100.0); }

}  // namespace

std::string_view to_string(ZoomIntent intent) { return kIntentWords[static_cast<size_t>(intent)]; }

support::JsonRead<ZoomIntent> read_zoom_intent(const support::Json& value) {
  support::JsonRead<size_t> index = support::read_word(value, kIntentWords);
  if (!index.ok()) return std::move(index).error();
  return static_cast<ZoomIntent>(*index);
}

bool is_rung(uint16_t level) { return std::find(kLadder.begin(), kLadder.end(), level) != kLadder.end(); }

uint16_t target_of(ZoomIntent intent, uint16_t current) {
  switch (intent) {
    case ZoomIntent::kReset:
      return kActualSize;
    case ZoomIntent::kIn: {
      // The search needs the ladder in ascending order. It finds the first rung strictly above:
      // 100 gives 110, and 120 gives 125.
      auto above = std::upper_bound(kLadder.begin(), kLadder.end(), current);
      return above == kLadder.end() ? kLadder.back() : *above;
    }
    case ZoomIntent::kOut: {
      // This finds the first rung not below `current`, so the one before it is strictly lower: 120
      // finds 125 and gives 110, while 100 finds itself and gives 90.
      auto at_or_above = std::lower_bound(kLadder.begin(), kLadder.end(), current);
      return at_or_above == kLadder.begin() ? kLadder.front() : *(at_or_above - 1);
    }
  }
  return current;
}

Result<uint16_t> Zoom::step(ZoomIntent intent, shell::WebView& view) {
  support::MutexLock lock(mutex_);
  const uint16_t target = target_of(intent, level_);
  // True at either end of the ladder and for a reset at 100.
  if (target == level_) return level_;
  TW_RETURN_IF_ERROR(apply(view, target));
  level_ = target;
  return level_;
}

Result<std::optional<uint16_t>> Zoom::restore(uint16_t level, shell::WebView& view) {
  if (!is_rung(level)) return std::optional<uint16_t>();
  support::MutexLock lock(mutex_);
  TW_RETURN_IF_ERROR(apply(view, level));
  level_ = level;
  return std::optional<uint16_t>(level);
}

uint16_t Zoom::level() const {
  support::MutexLock lock(mutex_);
  return level_;
}

AppError zoom_refused(const AppError& view_error) {
  return {ErrorCode::kInternal, "The window could not be zoomed: " + view_error.message(), /*recoverable=*/true};
}

}  // namespace tarnwick::zoom
