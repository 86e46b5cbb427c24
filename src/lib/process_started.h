// The instant the desktop program started, on the monotonic clock: recorded
// once, first thing, by the program's start-up, and read by the start-up
// diagnostic to measure the time to the first rendered interface.
//
// Threads: any thread may read; recording is safe from any thread too, and
// only the first recording counts.
#ifndef TARNWICK_LIB_PROCESS_STARTED_H_
#define TARNWICK_LIB_PROCESS_STARTED_H_

#include <chrono>
#include <optional>

namespace tarnwick::lib {

// Records the current instant unless one is recorded already.
void mark_process_started();

// The recorded instant; nothing before mark_process_started.
std::optional<std::chrono::steady_clock::time_point> process_started();

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_PROCESS_STARTED_H_
