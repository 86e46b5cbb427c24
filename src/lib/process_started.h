// The instant the desktop program started, on the monotonic clock: set by
// the very first step of start-up and never changed, so that the time to the
// first rendered page includes everything start-up does.
#ifndef TARNWICK_LIB_PROCESS_STARTED_H_
#define TARNWICK_LIB_PROCESS_STARTED_H_

#include <chrono>
#include <optional>

namespace tarnwick::lib {

// Sets the instant unless it is already set. Any thread.
void mark_process_started();

// Empty until mark_process_started. Any thread.
std::optional<std::chrono::steady_clock::time_point> process_started();

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_PROCESS_STARTED_H_
