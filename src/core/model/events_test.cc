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

// The smallest degraded row these tests need: size, last known status and read-only flag keep
// their defaults. Tests that want more change their own copy.
DegradedRow row() {
  DegradedRow row;
  row.key = "TW-1";
  row.content_hash = "ab";
  row.relative_path = ".tarnwick/tickets/TW-1/ticket.md";
  row.diagnostic = Diagnostic::parse_failed("Frontmatter is not closed", 1);
  return row;
}

// Expected texts splice in the row as the code itself writes it. These tests therefore check where
// a row stands within an event, not how the row is spelled.
std::string row_json() { return support::dump_json(to_json(TicketRow(row()))); }

// Has no labels and default properties, and is used as an expected text in the same way as the
// row: through its own to_json.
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
  // The three changes differ in their last members. Without an attribution the object must end
  // after detectedInMs, with no null in its place. A time of 0.0 keeps its fraction, and an
  // infinite one becomes null, as JSON has no spelling for it.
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
  // The numbers differ so that a swap would show: 7 is the generation, 41.25 the rebuild time, and
  // the 4 passed to ProjectSnapshot::of is the sequence, which is written last.
  IndexSnapshot index{{row()}, 7, 41.25};
  const ProjectSnapshot snapshot = ProjectSnapshot::of(a_reference(), index, 4);
  EXPECT_EQ(compact(to_json(snapshot)), R"({"project":)" + compact(to_json(a_reference())) + R"(,"tickets":[)" +
                                            row_json() + R"(],"generation":7,"rebuiltInMs":41.25,"sequence":4})");
  EXPECT_EQ(
      compact(to_json(ProjectEvent(IndexRebuilt{snapshot, RebuildReason::kRecovered}))),
      R"({"type":"indexRebuilt","data":{"snapshot":)" + compact(to_json(snapshot)) + R"(,"reason":"recovered"}})");

  // Without rows the member must still be there as an empty list, and a rebuild time of zero must
  // read 0.0 beside the integer zeros of generation and sequence.
  const ProjectSnapshot taken = ProjectSnapshot::of(a_reference(), IndexSnapshot{{}, 0, 0.0}, 0);
  EXPECT_EQ(compact(to_json(taken)), R"({"project":)" + compact(to_json(a_reference())) +
                                         R"(,"tickets":[],"generation":0,"rebuiltInMs":0.0,"sequence":0})");
  // NaN is the other value that is not finite, next to the infinity used for a change. The member
  // is compared with null directly, since it has to be present and hold null.
  const ProjectSnapshot broken = ProjectSnapshot::of(a_reference(), IndexSnapshot{{}, 1, std::nan("")}, 2);
  EXPECT_EQ(to_json(broken)["rebuiltInMs"], nullptr);
}

// The snapshot's text is written without building its value: it must be the
// value's compact dump byte for byte, whatever the rows hold.
TEST(ProjectSnapshotTest, TextIsTheDumpOfTheValue) {
  // Sets no optional member, so it exercises the commas and the end of the object when everything
  // that can be left out is left out.
  IndexedRow bare;
  bare.key = "TW-1";
  bare.id = "9a0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
  bare.title = "Write the README";
  bare.created_at = "2026-01-10T08:00:00.000Z";
  bare.updated_at = bare.created_at;
  bare.content_hash = "e3";
  bare.relative_path = ".tarnwick/tickets/TW-1/ticket.md";

  // The opposite of the bare row: it fills the optional members, so each branch that writes one
  // has to match the value's order.
  IndexedRow full = bare;
  full.key = "TW-12k";
  // Holds what a string writer treats differently: a quote, a backslash, a tab, a control byte
  // without a short escape, a two-byte and a four-byte character. The space after \x07 is needed,
  // because a hex escape takes every hex digit that follows and would swallow the "caf".
  full.title = "Quote \" backslash \\ tab \t bell \x07 caf\xC3\xA9 \xF0\x9F\x90\x88";
  full.status = ticket::Status::kInProgress;
  full.priority = ticket::Priority::kP1;
  full.labels = {"auth", "ui\n", "caf\xC3\xA9"};
  full.rank = "a0";
  full.type = "bug";
  full.due = "2026-04-01";
  full.start = "2026-03-20";
  full.estimate = "m";
  full.archived_at = "2026-03-05T00:00:00Z";
  full.checked_count = 1;
  full.checklist_count = 3;
  // This is 18446744073709551615, which a signed 64-bit integer cannot hold and a double only
  // rounds, so a detour through either would change the digits.
  full.comment_count = std::numeric_limits<uint64_t>::max();
  full.attachment_count = 10;
  full.last_activity = ActivitySummary{"evt_1", "comment", "2026-03-02T10:30:00.000Z", Actor::agent("b-1", "B\"1")};
  // One diagnostic carries a number and the other none, so both the written and the left-out form
  // are compared.
  full.record_diagnostics = {Diagnostic::parse_failed("Reference record is missing its path", 41),
                             Diagnostic::parse_failed("Attachment record is not closed")};

  // Each text breaks UTF-8 in its own way: \xE2\x82 is a three-byte character cut after two, \xFF
  // and \xFE never occur in UTF-8, \xED\xA0\x80 encodes a surrogate, and \xC0\xAF is an overlong
  // slash. Both writers must treat such bytes alike.
  IndexedRow invalid = bare;
  invalid.key = "TW-2";
  invalid.title = "cut \xE2\x82 short, \xFF, surrogate \xED\xA0\x80";
  invalid.labels = {"\xC0\xAF"};
  invalid.last_activity = ActivitySummary{"evt_2", "other \xFE", "x", Actor::human()};

  // Adds the two members that row() leaves at their defaults, so that the degraded form is
  // compared with them set too.
  DegradedRow degraded = row();
  degraded.last_known_status = ticket::Status::kDone;
  degraded.read_only = true;

  struct Case {
    std::string name;
    ProjectSnapshot snapshot;
  };
  // The list with three rows also covers the separators between rows and the switch from indexed
  // to degraded ones. The last case puts the largest counters beside an infinite time, so the
  // digits and the null are checked together.
  const Case cases[] = {
      {"no rows", ProjectSnapshot::of(a_reference(), IndexSnapshot{{}, 0, 0.0}, 0)},
      {"one bare row", ProjectSnapshot::of(a_reference(), IndexSnapshot{{bare}, 1, 3.0}, 2)},
      {"every member and awkward text",
       ProjectSnapshot::of(a_reference(), IndexSnapshot{{bare, full, degraded}, 7, 41.25}, 4)},
      {"text that is not UTF-8", ProjectSnapshot::of(a_reference(), IndexSnapshot{{invalid, row()}, 9, 0.1}, 1)},
      {"time not finite, largest counters",
       ProjectSnapshot::of(
           a_reference(),
           IndexSnapshot{{degraded}, std::numeric_limits<uint64_t>::max(), std::numeric_limits<double>::infinity()},
           std::numeric_limits<uint64_t>::max())},
  };
  // Only the agreement of the two writers is checked. A mistake made in both would pass here and
  // has to be caught by the tests that hold literal text.
  for (const Case& c : cases) EXPECT_EQ(to_json_text(c.snapshot), compact(to_json(c.snapshot))) << c.name;
}

// The words are written out instead of being taken from kRebuildReasonWords, so reordering either
// the enum or the array fails here.
TEST(ProjectEventTest, RebuildReasonsAreTheirWords) {
  EXPECT_EQ(compact(to_json(RebuildReason::kManual)), R"("manual")");
  EXPECT_EQ(compact(to_json(RebuildReason::kResume)), R"("resume")");
  EXPECT_EQ(compact(to_json(RebuildReason::kOverflow)), R"("overflow")");
  EXPECT_EQ(compact(to_json(RebuildReason::kRecovered)), R"("recovered")");
}

TEST(StreamEnvelopeTest, WrapsTheEventWithVersionSequenceProjectAndTime) {
  // The removed ticket converts to a ProjectEvent on its own. In the text it must appear as a
  // complete tagged object under "event", not merged into the envelope.
  const StreamEnvelope envelope{kContractVersion, 1, "p1", "2026-03-02T10:30:00.000Z", TicketRemoved{"TW-2"}};
  EXPECT_EQ(compact(to_json(envelope)),
            R"({"contractVersion":1,"sequence":1,"projectId":"p1","emittedAt":"2026-03-02T10:30:00.000Z",)"
            R"("event":{"type":"ticketRemoved","data":{"ticketKey":"TW-2","source":"external"}}})");
}

// An empty chunk keeps its list, bytes above 127 must not turn negative, and an exit code of -1
// must keep its sign.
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
