#include "update_client/bundle_updater.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <utility>
#include <variant>

#include "bundle_replace/step.h"
#include "core/storage/atomic_write.h"
#include "platform/bundle_paths.h"
#include "support/mutex.h"
#include "support/reply_channel.h"
#include "update_client/manifest.h"
#include "update_client/restart.h"

namespace tarnwick::update_client {
namespace {

using update::UpdateFault;

constexpr char kDiagnosticVariable[] = "TARNWICK_LOCAL_DIAGNOSTIC";

using CheckResult = Faulty<std::optional<Update>>;

struct Progress {
  uint64_t received = 0;
  std::optional<uint64_t> total;
};
// The archive (downloaded and verified) or why not.
using Finished = Faulty<std::string>;
using DownloadEvent = std::variant<Progress, Finished>;

// The download task's messages to the waiting download, in order. The task
// holds one end, the waiting side the other; once the waiting side gives up,
// whatever the task still sends is dropped on arrival, so an archive nobody
// waits for any more is not kept.
class DownloadEvents {
 public:
  void send(DownloadEvent event) {
    {
      support::MutexLock lock(mutex_);
      if (abandoned_) return;
      events_.push_back(std::move(event));
    }
    ready_.notify_all();
  }
  void close() {
    {
      support::MutexLock lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  void abandon() {
    support::MutexLock lock(mutex_);
    abandoned_ = true;
    events_.clear();
  }
  // The next event; none when none came within `limit` or the task ended
  // without one.
  std::optional<DownloadEvent> next(std::chrono::milliseconds limit) {
    support::MutexLock lock(mutex_);
    lock.wait_for(ready_, limit, [this]() TW_REQUIRES(mutex_) { return closed_ || !events_.empty(); });
    if (events_.empty()) return std::nullopt;
    DownloadEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  support::Mutex mutex_;
  std::condition_variable ready_;
  std::deque<DownloadEvent> events_ TW_GUARDED_BY(mutex_);
  bool closed_ TW_GUARDED_BY(mutex_) = false;
  bool abandoned_ TW_GUARDED_BY(mutex_) = false;
};

// Closes the channel whichever way the task ends.
struct ClosesEvents {
  std::shared_ptr<DownloadEvents> events;
  ~ClosesEvents() { events->close(); }
};

std::optional<update::Release> release_of(const std::shared_ptr<const Update>& update) {
  if (!update) return std::nullopt;
  return update->release;
}

void print_diagnostic(const std::string& note) {
  if (std::getenv(kDiagnosticVariable) == nullptr) return;
  const std::string line = std::string(kDiagnosticVariable) + " " + note + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

BundleUpdater::BundleUpdater(UpdateClient client, UpdaterParts parts)
    : client_(std::make_shared<const UpdateClient>(std::move(client))), parts_(std::move(parts)) {}

std::shared_ptr<BundleUpdater> BundleUpdater::attach(UpdateConfig config, std::string_view current_version,
                                                     UpdaterParts parts, const support::TaskSpawner& spawn_blocking,
                                                     Limits limits) {
  Faulty<UpdateClient> client = UpdateClient::build(std::move(config), current_version, platform_key(), limits);
  if (!std::holds_alternative<UpdateClient>(client)) return nullptr;
  if (const std::optional<std::filesystem::path> executable = platform::running_binary()) {
    if (std::optional<std::filesystem::path> bundle = platform::app_bundle_of(*executable); bundle && spawn_blocking) {
      core::storage::FileSystem* fs = parts.replace_seams.file_system;
      try {
        spawn_blocking([bundle = std::move(*bundle), fs] { (void)bundle_replace::sweep(bundle, fs); });
      } catch (...) {
        // A sweep that cannot start waits for the next start of the program.
      }
    }
  }
  return std::make_shared<BundleUpdater>(std::get<UpdateClient>(std::move(client)), std::move(parts));
}

update::CheckOutcome BundleUpdater::check() {
  auto channel = std::make_shared<support::ReplyChannel<CheckResult>>();
  try {
    // The task holds the only sending end: dropped unrun, it closes the
    // channel and the wait ends at once.
    auto sender = std::make_shared<support::ReplySender<CheckResult>>(channel);
    parts_.spawn([sender, client = client_, https = parts_.client] {
      try {
        sender->send(client->check(*https));
      } catch (...) {
        sender->send(UpdateFault::kCorruptDownload);
      }
    });
  } catch (...) {
    return UpdateFault::kOffline;
  }
  std::optional<CheckResult> result = channel->receive_for(parts_.waits.check);
  if (!result) return UpdateFault::kOffline;
  if (const UpdateFault* fault = std::get_if<UpdateFault>(&*result)) return *fault;

  std::optional<Update>& found = std::get<std::optional<Update>>(*result);
  std::shared_ptr<const Update> update = found ? std::make_shared<const Update>(std::move(*found)) : nullptr;
  const std::optional<update::Release> release = release_of(update);
  support::MutexLock pending_lock(pending_mutex_);
  if (!pending_ || release_of(pending_) != release) {
    support::MutexLock download_lock(download_mutex_);
    kept_.reset();
  }
  pending_ = std::move(update);
  return release;
}

update::StepOutcome BundleUpdater::download(const update::ProgressCallback& progress) {
  std::shared_ptr<const Update> update;
  {
    support::MutexLock lock(pending_mutex_);
    update = pending_;
  }
  if (!update) return UpdateFault::kCorruptDownload;

  auto events = std::make_shared<DownloadEvents>();
  struct Abandons {
    std::shared_ptr<DownloadEvents> events;
    ~Abandons() { events->abandon(); }
  } abandons{events};
  try {
    parts_.spawn([events, update, client = client_, https = parts_.client] {
      ClosesEvents closes{events};
      try {
        Finished finished =
            client->download(*https, *update, [&events](uint64_t received, std::optional<uint64_t> total) {
              events->send(Progress{received, total});
            });
        events->send(std::move(finished));
      } catch (...) {
        events->send(Finished(UpdateFault::kCorruptDownload));
      }
    });
  } catch (...) {
    return UpdateFault::kCorruptDownload;
  }

  for (;;) {
    std::optional<DownloadEvent> event = events->next(parts_.waits.download_message);
    if (!event) return UpdateFault::kCorruptDownload;
    if (const Progress* step = std::get_if<Progress>(&*event)) {
      if (progress) progress(step->received, step->total);
      continue;
    }
    Finished& finished = std::get<Finished>(*event);
    if (const UpdateFault* fault = std::get_if<UpdateFault>(&finished)) return *fault;
    support::MutexLock pending_lock(pending_mutex_);
    // A check found another release meanwhile: these bytes are not its.
    if (release_of(pending_) != update->release) return UpdateFault::kCorruptDownload;
    support::MutexLock download_lock(download_mutex_);
    kept_ = Kept{update->release, std::move(std::get<std::string>(finished))};
    return std::monostate();
  }
}

update::StepOutcome BundleUpdater::install_and_restart() {
  {
    support::MutexLock lock(pending_mutex_);
    if (!pending_) return UpdateFault::kCorruptDownload;
  }
  // The path the program started from: after an earlier replacement whose
  // successor did not start, /proc/self/exe names a file that is gone.
  const std::optional<std::filesystem::path> executable = platform::running_binary();
  if (!executable) return UpdateFault::kInstallFailed;
  const std::optional<std::filesystem::path> bundle = platform::app_bundle_of(*executable);
  if (!bundle) return UpdateFault::kInstallFailed;
  const std::filesystem::path successor = *bundle / executable->lexically_relative(*bundle);

  std::optional<Kept> kept;
  {
    support::MutexLock lock(download_mutex_);
    kept = std::exchange(kept_, std::nullopt);
  }
  if (!kept) return UpdateFault::kCorruptDownload;

  // The update path let the install through with no write in flight, but a
  // write may have started since. The restart would cut it short, so wait
  // for it here, while nothing is changed yet: once the bundle is replaced
  // there is no going back, and an install held back after that would leave
  // the new bundle on disk with nothing waiting to start it.
  if (!writes_ended()) {
    keep(std::move(*kept));
    return UpdateFault::kWriteInFlight;
  }
  const Status replaced = bundle_replace::replace(kept->bytes, *bundle, *parts_.privileged, parts_.replace_seams);
  if (!replaced.ok()) {
    const std::optional<bundle_replace::Step> step = bundle_replace::step_of(replaced.error());
    print_diagnostic("bundle replacement failed at " +
                     std::string(step ? bundle_replace::to_string(*step) : std::string_view("Stage")) + ": " +
                     replaced.error().message());
    keep(std::move(*kept));
    return UpdateFault::kInstallFailed;
  }
  const std::vector<std::string> arguments = parts_.arguments ? *parts_.arguments : own_arguments();
  const Result<pid_t> started = start_detached(successor, arguments);
  if (!started.ok()) {
    print_diagnostic("restart failed: " + started.error().message());
    keep(std::move(*kept));
    return UpdateFault::kInstallFailed;
  }
  if (parts_.quit) parts_.quit();
  return std::monostate();
}

bool BundleUpdater::holds_archive() const {
  support::MutexLock lock(download_mutex_);
  return kept_.has_value();
}

void BundleUpdater::keep(Kept kept) {
  support::MutexLock pending_lock(pending_mutex_);
  if (release_of(pending_) != kept.release) return;
  support::MutexLock download_lock(download_mutex_);
  kept_ = std::move(kept);
}

bool BundleUpdater::writes_ended() const {
  const auto deadline = std::chrono::steady_clock::now() + parts_.waits.writes_to_end;
  for (;;) {
    if (core::storage::WRITES_IN_FLIGHT.load(std::memory_order_seq_cst) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tarnwick::update_client
