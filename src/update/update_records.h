// The records the front end receives about updates, and why an update step
// failed.
//
// Release: an available release. UpdateStatus: what the front end shows.
// UpdateProgress: one message of a download's progress channel. UpdateFault:
// the failure kinds an Updater reports, which reach the front end only as
// AppError values (to_app_error).
//
// Plain values; nothing here keeps state or starts threads.
#ifndef TARNWICK_UPDATE_UPDATE_RECORDS_H_
#define TARNWICK_UPDATE_UPDATE_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error/error.h"
#include "support/json.h"

namespace tarnwick::update {

struct Release {
  // As the release manifest gives it.
  std::string version;
  // "YYYY-MM-DD", when the manifest dates the release.
  std::optional<std::string> date;
  std::optional<std::string> notes;

  // The same release: all three equal, an absent field equal only to an
  // absent one.
  friend bool operator==(const Release&, const Release&) = default;
};

// {"version", "date", "notes"}; an absent date or notes is null.
support::OrderedJson to_json(const Release& release);

// Declaration order is part of the contract.
enum class UpdateFault {
  kOffline,
  kBlocked,
  kBadManifest,
  kBadSignature,
  kCorruptDownload,
  kInstallFailed,
  kUnavailable,
  kWriteInFlight,
};

// "offline", "badManifest", ...
std::string_view to_string(UpdateFault fault);
std::optional<UpdateFault> parse_update_fault(std::string_view name);

// The error the front end receives, with context reason = the fault's name.
AppError to_app_error(UpdateFault fault);

enum class UpdateState {
  kUnavailable,  // no Updater
  kUpToDate,     // an Updater and nothing pending
  kAvailable,    // a release is pending
};

std::string_view to_string(UpdateState state);

struct UpdateStatus {
  UpdateState state = UpdateState::kUnavailable;
  std::string current_version;
  // The pending release; none unless the state is kAvailable.
  std::optional<Release> available;
  bool downloaded = false;
  // A check's answer stands behind the state: this process's last check
  // succeeded, or a start before it found nothing newer that day. Without
  // one, upToDate only means that nothing is pending.
  bool checked = false;

  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// {"state", "currentVersion", "available", "downloaded", "checked"}.
support::OrderedJson to_json(const UpdateStatus& status);

// The three messages of a download's progress channel.
struct ProgressStarted {
  std::string version;
  friend bool operator==(const ProgressStarted&, const ProgressStarted&) = default;
};
struct ProgressReceived {
  // Bytes received since the download started.
  uint64_t received = 0;
  // The length the server announced, if any.
  std::optional<uint64_t> total;
  friend bool operator==(const ProgressReceived&, const ProgressReceived&) = default;
};
struct ProgressFinished {
  std::string version;
  friend bool operator==(const ProgressFinished&, const ProgressFinished&) = default;
};
using UpdateProgress = std::variant<ProgressStarted, ProgressReceived, ProgressFinished>;

// {"event": "started"|"progress"|"finished", "data": {...}}; "started"
// carries {"version", "total": null}, "progress" {"received", "total"},
// "finished" {"version"}.
support::OrderedJson to_json(const UpdateProgress& progress);

}  // namespace tarnwick::update

#endif  // TARNWICK_UPDATE_UPDATE_RECORDS_H_
