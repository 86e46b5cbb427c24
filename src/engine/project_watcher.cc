#include "engine/project_watcher.h"

#include <pthread.h>

#include <string>
#include <system_error>
#include <utility>

#include "core/error/error.h"
#include "engine/burst.h"
#include "engine/coalescer.h"
#include "engine/project_engine.h"
#include "engine/signal_channel.h"
#include "support/clock.h"

namespace tarnwick::engine {

namespace {

// The body of the coalescer thread.
void follow_changes(SignalChannel& channel, const std::filesystem::path& tickets_folder,
                    const std::weak_ptr<ProjectEngine>& weak, support::Clock& clock) {
  (void)pthread_setname_np(pthread_self(), std::string(kCoalescerThreadName).c_str());
  CoalescerHooks hooks;
  hooks.lock_engine = [weak]() -> std::shared_ptr<BurstTarget> {
    std::shared_ptr<ProjectEngine> engine = weak.lock();
    if (!engine) return nullptr;
    return std::make_shared<EngineBurstTarget>(std::move(engine), BurstOptions{});
  };
  hooks.tickets_folder_exists = [tickets_folder] { return is_existing_folder(tickets_folder); };
  hooks.now = [&clock] { return clock.monotonic_now(); };
  Coalescer coalescer(tickets_folder, std::move(hooks), clock.monotonic_now());
  // The deadlines are readings of `clock`, the channel waits on the steady
  // clock: it waits for the time left on `clock`, which for the system's
  // clock ends at the deadline itself, and for a test's clock that stands
  // still is one wait of that length, not a loop of waits already over.
  run_coalescer(
      coalescer,
      [&](MonotonicInstant deadline) {
        return channel.receive_until(MonotonicClock::now() + (deadline - clock.monotonic_now()));
      },
      [&clock] { return clock.monotonic_now(); });
}

}  // namespace

Result<std::unique_ptr<ProjectWatcher>> ProjectWatcher::arm(const std::filesystem::path& tickets_folder,
                                                            FileEventSource& files, WakeSource& wake) {
  std::unique_ptr<ProjectWatcher> watcher(new ProjectWatcher());
  watcher->tickets_folder_ = tickets_folder;
  watcher->channel_ = std::make_shared<SignalChannel>();
  // Kept until the end of the arming only: once it goes, the channel closes
  // when the file watch and the wake observation are gone.
  const SignalSender sender = watcher->channel_->make_sender();

  Result<std::unique_ptr<FileWatch>> watch = files.watch(tickets_folder, sender);
  if (!watch.ok()) {
    return AppError(ErrorCode::kIo, "Watching " + tickets_folder.string() + " failed: " + watch.error().message(),
                    true);
  }
  watcher->file_watch_ = std::move(*watch);
  watcher->wake_ = wake.observe([sender] { sender(Wake{}); });
  return watcher;
}

Status ProjectWatcher::follow(std::weak_ptr<ProjectEngine> engine, std::shared_ptr<support::Clock> clock) {
  std::shared_ptr<SignalChannel> channel = std::move(channel_);
  if (channel == nullptr || coalescer_.joinable()) {
    return AppError(ErrorCode::kInternal, "Starting watcher worker failed: the watcher is not armed", false);
  }
  try {
    coalescer_ =
        std::thread([channel, tickets_folder = tickets_folder_, engine = std::move(engine), clock = std::move(clock)] {
          follow_changes(*channel, tickets_folder, engine, clock ? *clock : support::system_clock());
        });
  } catch (const std::system_error& error) {
    wake_.reset();
    return AppError(ErrorCode::kInternal, std::string("Starting watcher worker failed: ") + error.what(), false);
  }
  return {};
}

ProjectWatcher::~ProjectWatcher() { stop(); }

void ProjectWatcher::stop() {
  wake_.reset();
  file_watch_.reset();
  if (!coalescer_.joinable()) return;
  if (coalescer_.get_id() == std::this_thread::get_id()) {
    coalescer_.detach();
  } else {
    coalescer_.join();
  }
}

}  // namespace tarnwick::engine
