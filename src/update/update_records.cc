/*
 * Turns update records into the ordered JSON and error values the front end receives. One constant
 * table ties a fault to its name, error code, message and recoverability; the name lookup, its
 * inverse and the error conversion all read it, so a wording changes in one place. States go
 * through a switch instead, and the to_json overloads build their objects in a fixed member order.
 * No call changes shared state, so none depends on an earlier one.
 */
#include "update/update_records.h"

#include <array>
#include <utility>

namespace tarnwick::update {
namespace {

using support::OrderedJson;

struct FaultEntry {
  UpdateFault fault;
  std::string_view name;
  ErrorCode code;
  bool recoverable;
  std::string_view message;
};

// Rows follow the declaration order of UpdateFault, because entry_of uses the enumerator's value
// as the index: kBadSignature is 3 and takes the fourth row. A new fault needs its enumerator, its
// row and the array size changed together; with the size raised but no row added, this still
// compiles and leaves an entry with an empty name.
constexpr std::array<FaultEntry, 8> kFaults = {{
    {UpdateFault::kOffline, "offline", ErrorCode::kIo, true, "Tarnwick could not reach the update host."},
    {UpdateFault::kBlocked, "blocked", ErrorCode::kIo, true,
     "Something on this network answered instead of the update host."},
    {UpdateFault::kBadManifest, "badManifest", ErrorCode::kParseFailed, true, "The update manifest could not be read."},
    {UpdateFault::kBadSignature, "badSignature", ErrorCode::kParseFailed, true,
     "The download could not be verified and was discarded."},
    {UpdateFault::kCorruptDownload, "corruptDownload", ErrorCode::kIo, true, "The download did not finish."},
    {UpdateFault::kInstallFailed, "installFailed", ErrorCode::kIo, true, "The update could not be installed."},
    {UpdateFault::kUnavailable, "unavailable", ErrorCode::kInternal, false, "This build has no updater to check with."},
    {UpdateFault::kWriteInFlight, "writeInFlight", ErrorCode::kConflict, true,
     "Tarnwick is still saving. The restart will wait for it."},
}};

// The index is not checked, so the fault must be a declared enumerator.
const FaultEntry& entry_of(UpdateFault fault) { return kFaults[static_cast<size_t>(fault)]; }

// An absent value becomes an explicit null, so the member stays in the object.
OrderedJson optional_text(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson optional_count(const std::optional<uint64_t>& count) {
  return count ? OrderedJson(*count) : OrderedJson(nullptr);
}

}  // namespace

OrderedJson to_json(const Release& release) {
  OrderedJson out = OrderedJson::object();
  out["version"] = release.version;
  out["date"] = optional_text(release.date);
  out["notes"] = optional_text(release.notes);
  return out;
}

std::string_view to_string(UpdateFault fault) { return entry_of(fault).name; }

// Compares exactly, case included, and returns the fault stored in the row, not the row's
// position.
std::optional<UpdateFault> parse_update_fault(std::string_view name) {
  for (const FaultEntry& entry : kFaults) {
    if (entry.name == name) return entry.fault;
  }
  return std::nullopt;
}

AppError to_app_error(UpdateFault fault) {
  const FaultEntry& entry = entry_of(fault);
  // Offline, blocked, corruptDownload and installFailed all share kIo, so the reason is what tells
  // them apart.
  return AppError(entry.code, std::string(entry.message), entry.recoverable)
      .with_context("reason", std::string(entry.name));
}

std::string_view to_string(UpdateState state) {
  switch (state) {
    case UpdateState::kUnavailable:
      return "unavailable";
    case UpdateState::kUpToDate:
      return "upToDate";
    case UpdateState::kAvailable:
      return "available";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler that checks
  // enum switches can report a state left out above.
  return "unavailable";
}

OrderedJson to_json(const UpdateStatus& status) {
  OrderedJson out = OrderedJson::object();
  out["state"] = to_string(status.state);
  out["currentVersion"] = status.current_version;
  // Follows the optional alone; the state is not consulted, so keeping the two consistent is up to
  // whoever fills the status.
  out["available"] = status.available ? to_json(*status.available) : OrderedJson(nullptr);
  out["downloaded"] = status.downloaded;
  out["checked"] = status.checked;
  return out;
}

OrderedJson to_json(const UpdateProgress& progress) {
  OrderedJson out = OrderedJson::object();
  OrderedJson data = OrderedJson::object();
  if (const auto* started = std::get_if<ProgressStarted>(&progress)) {
    out["event"] = "started";
    data["version"] = started->version;
    // ProgressStarted holds no length, so the total is null here whatever the server announces
    // later.
    data["total"] = nullptr;
  } else if (const auto* received = std::get_if<ProgressReceived>(&progress)) {
    out["event"] = "progress";
    data["received"] = received->received;
    data["total"] = optional_count(received->total);
  } else {
    out["event"] = "finished";
    // Only the third alternative is left here; a fourth added to the variant without its own
    // branch would make std::get throw.
    data["version"] = std::get<ProgressFinished>(progress).version;
  }
  // Added after "event" in each branch, which puts "data" second in the frame.
  out["data"] = std::move(data);
  return out;
}

}  // namespace tarnwick::update
