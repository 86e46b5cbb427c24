// The records in which an open project's engine reports to the front end:
// ProjectEvent (one change of the project), StreamEnvelope (the numbered
// wrapper every event is emitted in), the vocabulary RebuildReason, and
// StreamFrame (one frame of an ordered byte stream over an IPC channel).
//
// Plain values; the engine and the desktop shell make them, this file fixes
// their JSON. Tagged records are written as {"type"|"event": kind, "data":
// {...}}, members in a fixed order, absent members left out.
#ifndef TARNWICK_CORE_MODEL_EVENTS_H_
#define TARNWICK_CORE_MODEL_EVENTS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/activity_summary.h"
#include "core/model/snapshot.h"
#include "core/model/ticket_row.h"
#include "support/json.h"

namespace tarnwick::core::model {

// Why the index is rebuilt. Written as its word.
enum class RebuildReason : uint8_t {
  kManual,     // asked for by hand
  kResume,     // after wake from sleep, or to repair a gap in the sequence
  kOverflow,   // the watcher failed or lost notifications
  kRecovered,  // the tickets folder is back after it was unavailable
};

// "manual", "resume", "overflow", "recovered", in declaration order.
inline constexpr std::array<std::string_view, 4> kRebuildReasonWords = {"manual", "resume", "overflow", "recovered"};

std::string_view to_string(RebuildReason reason);

// Every change this engine reports comes from outside: its own writes reach
// the front end in the command's answer.
inline constexpr std::string_view kExternalSource = "external";

struct TicketChanged {
  TicketRow ticket;
  uint64_t coalesced_events = 0;  // notifications folded into the change
  double detected_in_ms = 0;      // from the burst's first notification
  std::optional<ActivitySummary> attribution;

  friend bool operator==(const TicketChanged&, const TicketChanged&) = default;
};

struct TicketRemoved {
  std::string ticket_key;

  friend bool operator==(const TicketRemoved&, const TicketRemoved&) = default;
};

struct IndexRebuilt {
  ProjectSnapshot snapshot;
  RebuildReason reason = RebuildReason::kManual;

  friend bool operator==(const IndexRebuilt&, const IndexRebuilt&) = default;
};

struct ProjectUnavailable {
  std::string root_path;

  friend bool operator==(const ProjectUnavailable&, const ProjectUnavailable&) = default;
};

using ProjectEvent = std::variant<TicketChanged, TicketRemoved, IndexRebuilt, ProjectUnavailable>;

// "ticketChanged", "ticketRemoved", "indexRebuilt", "projectUnavailable".
std::string_view type_name(const ProjectEvent& event);

inline constexpr uint8_t kContractVersion = 1;

struct StreamEnvelope {
  uint8_t contract_version = kContractVersion;
  uint64_t sequence = 0;  // 1 for an engine's first event
  std::string project_id;
  std::string emitted_at;  // UTC, three fraction digits, "Z"
  ProjectEvent event;

  friend bool operator==(const StreamEnvelope&, const StreamEnvelope&) = default;
};

inline constexpr std::string_view kStreamKind = "architecture-probe";

struct StreamStarted {
  std::string stream_id;

  friend bool operator==(const StreamStarted&, const StreamStarted&) = default;
};

struct StreamChunk {
  std::string stream_id;
  uint64_t sequence = 0;  // counts a stream's chunks from 0
  std::vector<uint8_t> bytes;

  friend bool operator==(const StreamChunk&, const StreamChunk&) = default;
};

struct StreamFinished {
  std::string stream_id;
  int32_t exit_code = 0;

  friend bool operator==(const StreamFinished&, const StreamFinished&) = default;
};

using StreamFrame = std::variant<StreamStarted, StreamChunk, StreamFinished>;

support::OrderedJson to_json(RebuildReason reason);
// {"type", "data"}: ticketChanged {ticket, source, coalescedEvents,
// detectedInMs, attribution?}; ticketRemoved {ticketKey, source};
// indexRebuilt {snapshot, reason}; projectUnavailable {rootPath}.
support::OrderedJson to_json(const ProjectEvent& event);
// {"contractVersion", "sequence", "projectId", "emittedAt", "event"}.
support::OrderedJson to_json(const StreamEnvelope& envelope);
// {"event", "data"}: started {streamId, kind}; chunk {streamId, sequence,
// bytes}; finished {streamId, exitCode}.
support::OrderedJson to_json(const StreamFrame& frame);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_EVENTS_H_
