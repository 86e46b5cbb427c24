/*
 * Turns events, envelopes and stream frames into JSON values. For a tagged record, std::visit
 * picks the word of the held alternative and the data_of overload that builds its members, and
 * tagged joins the two. An envelope is a plain object that holds a whole tagged event. Members
 * appear in the order of assignment, so moving a line changes the text sent out.
 */
#include "core/model/events.h"

#include <utility>

#include "core/model/milliseconds.h"

namespace tarnwick::core::model {
namespace {

using support::OrderedJson;

// The tag's own name is a parameter because events use "type" and stream frames use "event". The
// tag is assigned first so that it stands before the data.
OrderedJson tagged(std::string_view tag, std::string_view kind, OrderedJson data) {
  OrderedJson out = OrderedJson::object();
  out[std::string(tag)] = kind;
  out["data"] = std::move(data);
  return out;
}

OrderedJson data_of(const TicketChanged& event) {
  OrderedJson data = OrderedJson::object();
  data["ticket"] = to_json(event.ticket);
  data["source"] = kExternalSource;
  data["coalescedEvents"] = event.coalesced_events;
  // Goes through milliseconds_json so that 0 is written as 0.0 and an infinite or NaN time as
  // null.
  data["detectedInMs"] = milliseconds_json(event.detected_in_ms);
  if (event.attribution) data["attribution"] = to_json(*event.attribution);
  return data;
}

OrderedJson data_of(const TicketRemoved& event) {
  OrderedJson data = OrderedJson::object();
  data["ticketKey"] = event.ticket_key;
  data["source"] = kExternalSource;
  return data;
}

OrderedJson data_of(const IndexRebuilt& event) {
  OrderedJson data = OrderedJson::object();
  data["snapshot"] = to_json(event.snapshot);
  data["reason"] = to_json(event.reason);
  return data;
}

OrderedJson data_of(const ProjectUnavailable& event) {
  OrderedJson data = OrderedJson::object();
  data["rootPath"] = event.root_path;
  return data;
}

OrderedJson data_of(const StreamStarted& frame) {
  OrderedJson data = OrderedJson::object();
  data["streamId"] = frame.stream_id;
  data["kind"] = kStreamKind;
  return data;
}

OrderedJson data_of(const StreamChunk& frame) {
  OrderedJson data = OrderedJson::object();
  data["streamId"] = frame.stream_id;
  data["sequence"] = frame.sequence;
  // Starting from array() makes an empty chunk come out as []. Each byte becomes one unsigned
  // number, so 255 stays 255.
  OrderedJson bytes = OrderedJson::array();
  for (uint8_t byte : frame.bytes) bytes.push_back(byte);
  data["bytes"] = std::move(bytes);
  return data;
}

OrderedJson data_of(const StreamFinished& frame) {
  OrderedJson data = OrderedJson::object();
  data["streamId"] = frame.stream_id;
  data["exitCode"] = frame.exit_code;
  return data;
}

struct FrameName {
  std::string_view operator()(const StreamStarted&) const { return "started"; }
  std::string_view operator()(const StreamChunk&) const { return "chunk"; }
  std::string_view operator()(const StreamFinished&) const { return "finished"; }
};

// There is no catch-all, so a new alternative of ProjectEvent does not compile until it has a word
// here and a data_of overload.
struct EventName {
  std::string_view operator()(const TicketChanged&) const { return "ticketChanged"; }
  std::string_view operator()(const TicketRemoved&) const { return "ticketRemoved"; }
  std::string_view operator()(const IndexRebuilt&) const { return "indexRebuilt"; }
  std::string_view operator()(const ProjectUnavailable&) const { return "projectUnavailable"; }
};

}  // namespace

// The enumerator's value is the index into the words, so both lists must keep the same order and
// length. The index is not checked: the reason must be a declared one.
std::string_view to_string(RebuildReason reason) { return kRebuildReasonWords[static_cast<size_t>(reason)]; }

std::string_view type_name(const ProjectEvent& event) { return std::visit(EventName{}, event); }

OrderedJson to_json(RebuildReason reason) { return std::string(to_string(reason)); }

OrderedJson to_json(const ProjectEvent& event) {
  return tagged("type", type_name(event), std::visit([](const auto& kind) { return data_of(kind); }, event));
}

OrderedJson to_json(const StreamEnvelope& envelope) {
  OrderedJson out = OrderedJson::object();
  out["contractVersion"] = envelope.contract_version;
  out["sequence"] = envelope.sequence;
  out["projectId"] = envelope.project_id;
  out["emittedAt"] = envelope.emitted_at;
  out["event"] = to_json(envelope.event);
  return out;
}

OrderedJson to_json(const StreamFrame& frame) {
  return tagged("event", std::visit(FrameName{}, frame),
                std::visit([](const auto& kind) { return data_of(kind); }, frame));
}

}  // namespace tarnwick::core::model
