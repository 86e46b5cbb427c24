/*
 * Carries a release from discovery to installation: check stores what the Updater found, download
 * fetches a copy of that release and marks it as downloaded, and install goes ahead only once that
 * mark is set. The Updater's outcomes are variants, and a fault in one becomes an application
 * error at the point of the call. The pending release is copied under its lock and used from the
 * copy, so slow work never holds that lock.
 */
#include "update/update_path.h"

#include <utility>

#include "support/mutex.h"
#include "update/check_record.h"

namespace tarnwick::update {

UpdatePath::UpdatePath(std::string current_version, std::shared_ptr<support::Clock> clock,
                       std::shared_ptr<Updater> updater, std::filesystem::path record_file)
    : current_version_(std::move(current_version)),
      clock_(std::move(clock)),
      updater_(std::move(updater)),
      record_file_(std::move(record_file)) {
  // From here on the members are used, since the parameters have been moved from.
  if (!updater_ || record_file_.empty()) return;
  const std::optional<CheckRecord> record = load_check_record(record_file_);
  // Another version's answer is not this one's; a time ahead of the clock
  // would keep the answer for as long as the clock lags.
  const uint64_t now = clock_->now_ms();
  // The order matters: the record is tested before it is dereferenced, and a time ahead of the
  // clock is ruled out before the unsigned subtraction, which would otherwise wrap.
  if (!record || record->version != current_version_ || record->outcome != CheckRecord::Outcome::kUpToDate ||
      record->checked_at_ms > now || now - record->checked_at_ms > kRecheckAfterMs) {
    return;
  }
  support::MutexLock attempt_lock(attempt_mutex_);
  attempt_.last_check_ms = record->checked_at_ms;
  // This stores an answer whose release is empty, meaning that nothing newer exists. Assigning
  // std::nullopt would instead leave no outcome at all, and the next check would ask again.
  attempt_.outcome = std::optional<Release>();
  answered_.store(true, std::memory_order_seq_cst);
}

UpdateStatus UpdatePath::status_of(const std::optional<Release>& pending) const {
  UpdateStatus status;
  status.current_version = current_version_;
  if (!updater_) {
    status.state = UpdateState::kUnavailable;
  } else if (pending) {
    status.state = UpdateState::kAvailable;
    status.available = pending;
  } else {
    status.state = UpdateState::kUpToDate;
  }
  status.downloaded = downloaded_.load(std::memory_order_seq_cst);
  status.checked = updater_ && answered_.load(std::memory_order_seq_cst);
  return status;
}

Result<UpdateStatus> UpdatePath::check(bool force) {
  if (!updater_) return status_of(std::nullopt);
  // Read before the wait for the lock, so another check may meanwhile have recorded a later time;
  // the comparison below then counts zero.
  const uint64_t now = clock_->now_ms();

  support::MutexLock attempt_lock(attempt_mutex_);
  // When `ask` is false an outcome is sure to be kept, which the dereference below relies on. With
  // a last check at 10'000 and a clock at 5'000, the elapsed time is 0 rather than a wrapped, huge
  // number.
  const bool ask = !attempt_.last_check_ms || force || !attempt_.outcome ||
                   (now > *attempt_.last_check_ms ? now - *attempt_.last_check_ms : 0) > kRecheckAfterMs;
  CheckOutcome outcome = ask ? updater_->check() : *attempt_.outcome;
  if (ask) {
    attempt_.last_check_ms = now;
    attempt_.outcome = outcome;
    answered_.store(!std::holds_alternative<UpdateFault>(outcome), std::memory_order_seq_cst);
    // Not being able to keep the record costs only a check at the next
    // start; this check's answer stands.
    if (!record_file_.empty()) (void)save_check_record(record_file_, {current_version_, now, outcome_of(outcome)});
  }
  if (const auto* fault = std::get_if<UpdateFault>(&outcome)) return to_app_error(*fault);

  std::optional<Release>& found = std::get<std::optional<Release>>(outcome);
  {
    support::MutexLock pending_lock(pending_mutex_);
    // The whole release is compared, not just its version. A replayed outcome passes through here
    // too and leaves the flag alone, as it equals what is pending.
    if (!found ? pending_.has_value() : (!pending_ || *pending_ != *found)) {
      downloaded_.store(false, std::memory_order_seq_cst);
    }
    pending_ = found;
  }
  return status_of(found);
}

UpdateStatus UpdatePath::status() const {
  if (!updater_) return status_of(std::nullopt);
  std::optional<Release> pending;
  {
    support::MutexLock lock(pending_mutex_);
    pending = pending_;
  }
  return status_of(pending);
}

Result<UpdateStatus> UpdatePath::download(const ProgressCallback& progress) {
  if (!updater_) return to_app_error(UpdateFault::kUnavailable);
  std::optional<Release> copied;
  {
    support::MutexLock lock(pending_mutex_);
    copied = pending_;
  }
  if (!copied) return status_of(std::nullopt);

  downloaded_.store(false, std::memory_order_seq_cst);
  const StepOutcome outcome = updater_->download(progress);
  if (const auto* fault = std::get_if<UpdateFault>(&outcome)) return to_app_error(*fault);

  {
    support::MutexLock lock(pending_mutex_);
    // A check found another release (or none) while the archive came in:
    // what was downloaded is not what would be installed.
    if (!pending_ || *pending_ != *copied) return to_app_error(UpdateFault::kCorruptDownload);
    // Set while the lock is still held; otherwise a check could replace the release between the
    // comparison and this store, and the flag would vouch for the wrong one.
    downloaded_.store(true, std::memory_order_seq_cst);
  }
  // Built by hand because status_of would load the flag again, and a check running just after the
  // unlock may already have cleared it.
  UpdateStatus status;
  status.state = UpdateState::kAvailable;
  status.current_version = current_version_;
  status.available = std::move(copied);
  status.downloaded = true;
  status.checked = answered_.load(std::memory_order_seq_cst);
  return status;
}

Status UpdatePath::install(uint64_t writes_in_flight) {
  if (!updater_) return to_app_error(UpdateFault::kUnavailable);
  TW_RETURN_IF_ERROR(restart_guard(writes_in_flight));
  if (!downloaded_.load(std::memory_order_seq_cst)) return to_app_error(UpdateFault::kCorruptDownload);
  const StepOutcome outcome = updater_->install_and_restart();
  if (const auto* fault = std::get_if<UpdateFault>(&outcome)) return to_app_error(*fault);
  return ok_status();
}

Status restart_guard(uint64_t writes_in_flight) {
  if (writes_in_flight == 0) return ok_status();
  return to_app_error(UpdateFault::kWriteInFlight).with_context("writesInFlight", std::to_string(writes_in_flight));
}

}  // namespace tarnwick::update
