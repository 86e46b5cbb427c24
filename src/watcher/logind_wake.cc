#include "watcher/logind_wake.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

namespace tarnwick::watcher {

namespace {

constexpr uint64_t kSubscribeTimeoutUs = 1'000'000;

class BusWakeObservation final : public engine::WakeObservation {
 public:
  explicit BusWakeObservation(std::function<void()> on_wake) : on_wake_(std::move(on_wake)) {}

  ~BusWakeObservation() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      (void)!::write(stop_fd_, &one, sizeof one);
      thread_.join();
    }
    if (slot_ != nullptr) sd_bus_slot_unref(slot_);
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
  }

  // Connects and subscribes; false leaves an observation that never fires.
  bool connect() {
    if (sd_bus_open_system(&bus_) < 0) {
      bus_ = nullptr;
      return false;
    }
    // The subscription is in place once this returns, so no wake after the
    // engine started is missed; a bus that does not answer within a second
    // leaves the observation silent rather than hold up the engine's start.
    (void)sd_bus_set_method_call_timeout(bus_, kSubscribeTimeoutUs);
    if (sd_bus_match_signal(bus_, &slot_, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &BusWakeObservation::on_signal,
                            this) < 0) {
      slot_ = nullptr;
      return false;
    }
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) return false;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  bool connected() const { return thread_.joinable(); }

 private:
  static int on_signal(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
    int going_to_sleep = 1;
    if (sd_bus_message_read(message, "b", &going_to_sleep) < 0) return 0;
    if (!going_to_sleep) {
      try {
        static_cast<BusWakeObservation*>(self)->on_wake_();
      } catch (...) {
        // The callable only queues a signal; nothing of it may end the bus
        // thread.
      }
    }
    return 0;
  }

  void run() {
    (void)pthread_setname_np(pthread_self(), "tw-wake");
    while (true) {
      const int processed = sd_bus_process(bus_, nullptr);
      if (processed < 0) return;  // the bus went away: no more wakes
      if (processed > 0) continue;
      int timeout_ms = -1;
      uint64_t until_us = 0;
      if (sd_bus_get_timeout(bus_, &until_us) > 0 && until_us != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t now_us =
            static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
        timeout_ms = until_us > now_us ? static_cast<int>((until_us - now_us + 999) / 1000) : 0;
      }
      const int events = sd_bus_get_events(bus_);
      if (events < 0) return;
      pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(events), 0}, {stop_fd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout_ms);
      if (ready < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
    }
  }

  std::function<void()> on_wake_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  int stop_fd_ = -1;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<engine::WakeObservation> LogindWake::observe(std::function<void()> on_wake) {
  auto observation = std::make_unique<BusWakeObservation>(std::move(on_wake));
  (void)observation->connect();
  return observation;
}

bool LogindWake::connected(const engine::WakeObservation& observation) {
  const auto* bus = dynamic_cast<const BusWakeObservation*>(&observation);
  return bus != nullptr && bus->connected();
}

}  // namespace tarnwick::watcher
