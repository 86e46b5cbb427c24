/*
 * Both functions leave the callback they are given unused and return a plain base-class handle, so
 * callers hold a non-null result that never signals.
 */
#include "engine/watch_sources.h"

#include <utility>

namespace tarnwick::engine {

Result<std::unique_ptr<FileWatch>> SilentFileEvents::watch(const std::filesystem::path& /*tickets_folder*/,
                                                           SignalSender /*sender*/) {
  return std::unique_ptr<FileWatch>(std::make_unique<FileWatch>());
}

std::unique_ptr<WakeObservation> SilentWake::observe(std::function<void()> /*on_wake*/) {
  return std::make_unique<WakeObservation>();
}

}  // namespace tarnwick::engine
