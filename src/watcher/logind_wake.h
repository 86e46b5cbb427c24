// LogindWake: the system's wake from sleep on Linux, heard as logind's
// PrepareForSleep(false) signal on the system bus.
//
// Only signals sent by the owner of the name org.freedesktop.login1 count,
// so another client of the bus cannot fake a wake. Without a system bus (a
// container, a build machine) the observation never fires, which is what a
// machine that never sleeps would do.
//
// Thread rules: each observation runs its bus connection on a thread of its
// own, "tw-wake", which calls `on_wake`. Destroying the observation stops and
// joins that thread; `on_wake` is not called afterwards. The bus address is
// the system's (DBUS_SYSTEM_BUS_ADDRESS when set, as for every client).
#ifndef TARNWICK_WATCHER_LOGIND_WAKE_H_
#define TARNWICK_WATCHER_LOGIND_WAKE_H_

#include <functional>
#include <memory>

#include "engine/watch_sources.h"

namespace tarnwick::watcher {

class LogindWake final : public engine::WakeSource {
 public:
  std::unique_ptr<engine::WakeObservation> observe(std::function<void()> on_wake) override;

  // Whether the last observe found a bus and subscribed, for tests.
  static bool connected(const engine::WakeObservation& observation);
};

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_LOGIND_WAKE_H_
