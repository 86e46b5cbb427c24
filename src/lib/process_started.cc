#include "lib/process_started.h"

#include <atomic>

namespace tarnwick::lib {
namespace {

// Ticks of the steady clock; 0 means not set (the clock starts well before
// any program).
std::atomic<std::chrono::steady_clock::rep> started{0};

}  // namespace

void mark_process_started() {
  std::chrono::steady_clock::rep expected = 0;
  started.compare_exchange_strong(expected, std::chrono::steady_clock::now().time_since_epoch().count());
}

std::optional<std::chrono::steady_clock::time_point> process_started() {
  std::chrono::steady_clock::rep ticks = started.load();
  if (ticks == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

}  // namespace tarnwick::lib
