// The event and snapshot records are compared as compact text: member order,
// floats against integers (0.0 against 0) and omissions all show.
#include "core/model/events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/snapshot.h"
#include "support/json.h"

namespace tarnwick::core::model {
namespace {

using ticket::Actor;

DegradedRow row() {
  DegradedRow row;
  row.key = "TW-1";
  row.content_hash = "ab";
  row.relative_path = ".tarnwick/tickets/TW-1/ticket.md";
  row.diagnostic = Diagnostic::parse_failed("Frontmatter is not closed", 1);
  return row;
}

std::string row_json() { return support::dump_json(to_json(TicketRow(row()))); }

ProjectReference a_reference() {
  ProjectReference a_reference;
  a_reference.id = "p1";
  a_reference.name = "Tarnwick";
  a_reference.root_path = "/work/tw";
  a_reference.key = "TW";
  a_reference.theme = "indigo";
  return a_reference;
}

std::string compact(const support::OrderedJson& json) { return support::dump_json(json); }

TEST(ProjectEventTest, WritesEachKindWithItsTagAndMembersInOrder) {
  const ActivitySummary by_agent{"evt_1", "comment", "2026-03-02T10:30:00.000Z",
                                 Actor::agent("builder-1", std::nullopt)};
  struct Case {
    std::string name;
    ProjectEvent event;
    std::string json;
  };
  const Case cases[] = {
      {"changed without attribution", TicketChanged{row(), 3, 12.5, std::nullopt},
       R"({"type":"ticketChanged","data":{"ticket":)" + row_json() +
           R"(,"source":"external","coalescedEvents":3,"detectedInMs":12.5}})"},
      {"changed with attribution, last", TicketChanged{row(), 1, 0.0, by_agent},
       R"({"type":"ticketChanged","data":{"ticket":)" + row_json() +
           R"(,"source":"external","coalescedEvents":1,"detectedInMs":0.0,"attribution":)" +
           compact(to_json(by_agent)) + "}}"},
      {"changed, not finite", TicketChanged{row(), 1, std::numeric_limits<double>::infinity(), std::nullopt},
       R"({"type":"ticketChanged","data":{"ticket":)" + row_json() +
           R"(,"source":"external","coalescedEvents":1,"detectedInMs":null}})"},
      {"removed", TicketRemoved{"TW-2"}, R"({"type":"ticketRemoved","data":{"ticketKey":"TW-2","source":"external"}})"},
      {"unavailable", ProjectUnavailable{"/work/tw"},
       R"({"type":"projectUnavailable","data":{"rootPath":"/work/tw"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact(to_json(c.event)), c.json) << c.name;
}

TEST(ProjectEventTest, IndexRebuiltNestsAWholeSnapshot) {
  IndexSnapshot index{{row()}, 7, 41.25};
  const ProjectSnapshot snapshot = ProjectSnapshot::of(a_reference(), index, 4);
  EXPECT_EQ(compact(to_json(snapshot)), R"({"project":)" + compact(to_json(a_reference())) + R"(,"tickets":[)" +
                                            row_json() + R"(],"generation":7,"rebuiltInMs":41.25,"sequence":4})");
  EXPECT_EQ(
      compact(to_json(ProjectEvent(IndexRebuilt{snapshot, RebuildReason::kRecovered}))),
      R"({"type":"indexRebuilt","data":{"snapshot":)" + compact(to_json(snapshot)) + R"(,"reason":"recovered"}})");

  const ProjectSnapshot taken = ProjectSnapshot::of(a_reference(), IndexSnapshot{{}, 0, 0.0}, 0);
  EXPECT_EQ(compact(to_json(taken)), R"({"project":)" + compact(to_json(a_reference())) +
                                         R"(,"tickets":[],"generation":0,"rebuiltInMs":0.0,"sequence":0})");
  const ProjectSnapshot broken = ProjectSnapshot::of(a_reference(), IndexSnapshot{{}, 1, std::nan("")}, 2);
  EXPECT_EQ(to_json(broken)["rebuiltInMs"], nullptr);
}

TEST(ProjectEventTest, RebuildReasonsAreTheirWords) {
  EXPECT_EQ(compact(to_json(RebuildReason::kManual)), R"("manual")");
  EXPECT_EQ(compact(to_json(RebuildReason::kResume)), R"("resume")");
  EXPECT_EQ(compact(to_json(RebuildReason::kOverflow)), R"("overflow")");
  EXPECT_EQ(compact(to_json(RebuildReason::kRecovered)), R"("recovered")");
}

TEST(StreamEnvelopeTest, WrapsTheEventWithVersionSequenceProjectAndTime) {
  const StreamEnvelope envelope{kContractVersion, 1, "p1", "2026-03-02T10:30:00.000Z", TicketRemoved{"TW-2"}};
  EXPECT_EQ(compact(to_json(envelope)),
            R"({"contractVersion":1,"sequence":1,"projectId":"p1","emittedAt":"2026-03-02T10:30:00.000Z",)"
            R"("event":{"type":"ticketRemoved","data":{"ticketKey":"TW-2","source":"external"}}})");
}

TEST(StreamFrameTest, WritesEachKindWithItsTag) {
  const struct {
    StreamFrame frame;
    std::string json;
  } cases[] = {
      {StreamStarted{"s1"}, R"({"event":"started","data":{"streamId":"s1","kind":"architecture-probe"}})"},
      {StreamChunk{"s1", 0, {}}, R"({"event":"chunk","data":{"streamId":"s1","sequence":0,"bytes":[]}})"},
      {StreamChunk{"s1", 2, {0, 127, 255}},
       R"({"event":"chunk","data":{"streamId":"s1","sequence":2,"bytes":[0,127,255]}})"},
      {StreamFinished{"s1", -1}, R"({"event":"finished","data":{"streamId":"s1","exitCode":-1}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(to_json(c.frame)), c.json);
}

}  // namespace
}  // namespace tarnwick::core::model
