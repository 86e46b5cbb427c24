// The window's zoom: the level of the running process, the three requests
// that change it, and the ladder of levels it moves on.
//
// The level is a whole percent (100 at start) and changes only when the web
// view accepted the new factor, so it always names the factor last applied.
// It is never saved: the page keeps the user's choice in its preferences and
// restores it at start.
//
// Threads: one Zoom per process, shared. step and restore hold the level's
// lock while the web view's factor is set, so a second step waits for the
// first to be applied and starts from its result. They run where the web
// view may be touched (the main thread).
#ifndef TARNWICK_ZOOM_ZOOM_H_
#define TARNWICK_ZOOM_ZOOM_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error/result.h"
#include "shell/ipc.h"
#include "support/json_reader.h"
#include "support/mutex.h"

namespace tarnwick::zoom {

enum class ZoomIntent : uint8_t { kIn, kOut, kReset };

// "in", "out", "reset".
std::string_view to_string(ZoomIntent intent);
// One of the three strings; anything else is the reader's refusal.
support::JsonRead<ZoomIntent> read_zoom_intent(const support::Json& value);

inline constexpr uint16_t kActualSize = 100;
inline constexpr std::array<uint16_t, 11> kLadder{50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200};

bool is_rung(uint16_t level);

// Where `intent` leads from `current`: reset to 100; in to the smallest rung
// above (200 from 200 or more); out to the largest rung below (50 from 50 or
// less).
uint16_t target_of(ZoomIntent intent, uint16_t current);

class Zoom {
 public:
  explicit Zoom(uint16_t level = kActualSize) : level_(level) {}
  Zoom(const Zoom&) = delete;
  Zoom& operator=(const Zoom&) = delete;

  // One step on `view`: the new level, or the view's refusal (the level
  // then stays). A step that leads nowhere leaves the view alone.
  Result<uint16_t> step(ZoomIntent intent, shell::WebView& view);

  // A stored level: none when it is not a rung (nothing changes); else the
  // factor is set, even when the level is the current one, and the level
  // answered, or the view's refusal with the old level kept.
  Result<std::optional<uint16_t>> restore(uint16_t level, shell::WebView& view);

  uint16_t level() const;

 private:
  mutable support::Mutex mutex_;
  uint16_t level_ TW_GUARDED_BY(mutex_);
};

// What the page receives when the view refused: internal, recoverable,
// "The window could not be zoomed: {the view's text}", no context.
AppError zoom_refused(const AppError& view_error);

}  // namespace tarnwick::zoom

#endif  // TARNWICK_ZOOM_ZOOM_H_
