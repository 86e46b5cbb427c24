// BundleUpdater: the application's Updater, which updates its bundle from
// the release manifest through the update client.
//
// check and download run the client's requests as tasks of the desktop's
// asynchronous runtime and wait for them with limits of their own: a check
// answers offline when no result came within 10 s (a result that comes later
// is dropped), and a download gives up (corruptDownload) when no message
// came for 600 s. A download reports every received piece to its progress
// callable, on the waiting thread, in order.
//
// What is kept: the update the last check found (the pending update) and,
// once downloaded and verified, its archive bytes, whole in memory. A check
// that finds another release, or none, drops the bytes; a download whose
// release is no longer pending when it ends keeps nothing (corruptDownload).
//
// install_and_restart finds the running executable and its bundle, works
// out the new executable's path (the running one's place in the bundle),
// waits up to 10 s for the store's writes in flight to end (a write may
// start after the update path's own check), hands the bytes to
// bundle_replace::replace, starts the new executable detached with the same
// arguments and then asks the application to quit. Writes that do not end
// give writeInFlight with nothing replaced; a failed replacement or start
// gives installFailed; either way the bytes are kept for another attempt. With
// TARNWICK_LOCAL_DIAGNOSTIC set, a failed replacement prints one line
// "TARNWICK_LOCAL_DIAGNOSTIC bundle replacement failed at {step}: {error}".
//
// Threads: one per process, shared; every operation blocks its caller (a
// blocking worker). Locks, in this order and never the other way round:
//   pending_mutex_  ("update pending lock") over the pending update;
//   download_mutex_ ("update download lock") over the kept bytes.
// check holds the pending lock while it compares and replaces the pending
// update, so a download that ends meanwhile sees one or the other. No lock
// is held while a request runs, a message is awaited or the bundle is
// replaced.
#ifndef TARNWICK_UPDATE_CLIENT_BUNDLE_UPDATER_H_
#define TARNWICK_UPDATE_CLIENT_BUNDLE_UPDATER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundle_replace/replace.h"
#include "https/https_client.h"
#include "privileged/privileged.h"
#include "support/mutex.h"
#include "support/task_spawner.h"
#include "update/updater.h"
#include "update_client/update_client.h"

namespace tarnwick::update_client {

struct Waits {
  // For the result of a check.
  std::chrono::milliseconds check{10'000};
  // For each next message of a download.
  std::chrono::milliseconds download_message{600'000};
  // For the store's writes in flight to end before the restart.
  std::chrono::milliseconds writes_to_end{10'000};
};

struct UpdaterParts {
  // The runtime's tasks: checks and downloads run there.
  support::TaskSpawner spawn;
  std::shared_ptr<https::Client> client;
  // Asks for administrator rights when the bundle's folder refuses the user.
  std::shared_ptr<privileged::Privileged> privileged;
  // Ends the application once its successor has started.
  std::function<void()> quit;
  // The successor's arguments; none: this process's own.
  std::optional<std::vector<std::string>> arguments;
  Waits waits;
  // For tests: the file system and names the replacement uses.
  bundle_replace::ReplaceSeams replace_seams;
};

class BundleUpdater final : public update::Updater {
 public:
  BundleUpdater(UpdateClient client, UpdaterParts parts);

  // The setup hook's step: builds the client (none when it cannot be built:
  // the application then has no updater) and, when the running executable
  // lies in a bundle, starts the sweep of leftovers beside that bundle with
  // `spawn_blocking`, waiting for nothing.
  static std::shared_ptr<BundleUpdater> attach(UpdateConfig config, std::string_view current_version,
                                               UpdaterParts parts, const support::TaskSpawner& spawn_blocking,
                                               Limits limits = {});

  update::CheckOutcome check() override;
  update::StepOutcome download(const update::ProgressCallback& progress) override;
  update::StepOutcome install_and_restart() override;

  // For tests: whether archive bytes are kept.
  bool holds_archive() const;

 private:
  struct Kept {
    update::Release release;
    std::string bytes;
  };

  // Puts taken bytes back, provided their release is still pending.
  void keep(Kept kept);
  // Waits until no durable write is in flight, at most the wait's length.
  bool writes_ended() const;

  const std::shared_ptr<const UpdateClient> client_;
  UpdaterParts parts_;
  // "update pending lock", taken before the download lock when both are.
  mutable support::Mutex pending_mutex_ TW_ACQUIRED_BEFORE(download_mutex_);
  std::shared_ptr<const Update> pending_ TW_GUARDED_BY(pending_mutex_);
  mutable support::Mutex download_mutex_;  // "update download lock"
  std::optional<Kept> kept_ TW_GUARDED_BY(download_mutex_);
};

}  // namespace tarnwick::update_client

#endif  // TARNWICK_UPDATE_CLIENT_BUNDLE_UPDATER_H_
