// UpdatePath: the desktop application's memory of its own updates.
//
// It asks the Updater for a newer release at most once a day unless a check
// is forced, keeps the release found as the pending release, keeps whether
// that release's archive was downloaded and verified (the downloaded flag),
// and refuses to install while that flag is clear. Without an Updater every
// operation still answers: the status reads unavailable.
//
// Given a record file (check_record.h), every new check's outcome is written
// there, and a start of the same version takes back an answer that nothing
// newer exists while it is less than a day old; the status says whether a
// check's answer stands behind it (`checked`), so that a start that knows
// nothing does not read as up to date.
//
// Threads: one UpdatePath per process, shared. check, download and install
// run on blocking workers and may wait on the network; status never waits
// for the network and answers at once.
//
// Locks, always taken in this order and never the other way round:
//   attempt_mutex_ over the time and kept outcome of the last check, held
//     across the whole Updater::check, so two checks run one after the other
//     and the later one finds the fresh outcome;
//   pending_mutex_ over the pending release, held only to copy or replace it
//     (and, at the end of a download, to set the flag for the release the
//     download copied).
// No lock is held while the Updater downloads or installs. The downloaded
// flag is an atomic read and written with sequential consistency.
//
// An exception thrown by the Updater leaves through check, download or
// install with both locks released and nothing recorded; the worker that
// ran the call reports it as a worker that did not finish.
//
// Invariant: the flag is set only by a successful download of the release
// pending when that download ends, and cleared whenever the pending release
// is cleared or replaced by a different release.
#ifndef TARNWICK_UPDATE_UPDATE_PATH_H_
#define TARNWICK_UPDATE_UPDATE_PATH_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/error/result.h"
#include "support/clock.h"
#include "support/mutex.h"
#include "update/update_records.h"
#include "update/updater.h"

namespace tarnwick::update {

// A check asks the Updater again once more than this many milliseconds have
// passed since the last one.
inline constexpr uint64_t kRecheckAfterMs = 86'399'999;

class UpdatePath {
 public:
  // `updater` may be null: this build or this start has no update back end.
  // `record_file` empty: nothing is kept across starts.
  UpdatePath(std::string current_version, std::shared_ptr<support::Clock> clock, std::shared_ptr<Updater> updater,
             std::filesystem::path record_file = {});

  UpdatePath(const UpdatePath&) = delete;
  UpdatePath& operator=(const UpdatePath&) = delete;

  // Asks the Updater when nothing is kept, when `force` is set or when the
  // last check is more than a day old (a clock gone back counts as no time
  // passed); otherwise answers the kept outcome again, a kept fault
  // included, without a request. A fault leaves the pending release and
  // the flag as they are.
  Result<UpdateStatus> check(bool force);

  UpdateStatus status() const;

  // Downloads the pending release's archive anew, even when the flag is
  // already set. Nothing pending: upToDate, the Updater is not called. The
  // flag is cleared first and set only when the download succeeded and the
  // same release is still pending; a check that replaced the release
  // meanwhile makes the download answer corruptDownload with the flag clear.
  Result<UpdateStatus> download(const ProgressCallback& progress);

  // The install once the count of writes in flight has been read: no
  // Updater (unavailable) first, then restart_guard, then the flag
  // (corruptDownload when clear), then Updater::install_and_restart.
  Status install(uint64_t writes_in_flight);

  const std::string& current_version() const { return current_version_; }

 private:
  struct Attempt {
    std::optional<uint64_t> last_check_ms;
    std::optional<CheckOutcome> outcome;
  };

  UpdateStatus status_of(const std::optional<Release>& pending) const;

  const std::string current_version_;
  const std::shared_ptr<support::Clock> clock_;
  const std::shared_ptr<Updater> updater_;
  const std::filesystem::path record_file_;
  support::Mutex attempt_mutex_;  // "update attempt lock"
  Attempt attempt_ TW_GUARDED_BY(attempt_mutex_);
  mutable support::Mutex pending_mutex_;  // "update pending lock"
  std::optional<Release> pending_ TW_GUARDED_BY(pending_mutex_);
  std::atomic<bool> downloaded_{false};
  // Whether the kept outcome is a check's answer (not a fault); written
  // under the attempt lock, read without it by status.
  std::atomic<bool> answered_{false};
};

// Passes when no write is in flight; otherwise conflict, recoverable, "Tarnwick
// is still saving. The restart will wait for it." with context reason
// "writeInFlight" and writesInFlight (decimal).
Status restart_guard(uint64_t writes_in_flight);

}  // namespace tarnwick::update

#endif  // TARNWICK_UPDATE_UPDATE_PATH_H_
