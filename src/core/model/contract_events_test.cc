// The records the engine and the desktop shell push to the front end
// (snapshots, project events, their envelope, stream frames) against their
// golden files under tests/contract/. These go out compact, exactly as
// written here, so each file holds the record's compact JSON on one line and
// is compared byte for byte (its final line feed aside): member order,
// 0.0 against 0, left-out members and signed numbers all show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/events.h"
#include "core/model/snapshot.h"
#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::model {
namespace {

using support::OrderedJson;
using ticket::Actor;

// Order and attention_days are set to different numbers, 2 and 3, so a mix-up of the two would
// show. The reachable flag and the other property settings keep their defaults, which makes those
// defaults part of the golden text as well.
ProjectReference reference() {
  ProjectReference reference;
  reference.id = "0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10";
  reference.name = "Tarnwick";
  reference.root_path = "/home/ada/code/tarnwick";
  reference.key = "TW";
  reference.theme = "indigo";
  reference.starred = true;
  reference.order = 2;
  reference.labels["bug"] = {"Bug", "red"};
  reference.properties.due.enabled = true;
  reference.properties.due.attention_days = 3;
  return reference;
}

// Only the plain members are filled. Status, priority and the counters keep their defaults and the
// optional members stay unset, so a changed default breaks the comparison.
IndexedRow indexed_row() {
  IndexedRow row;
  row.key = "TW-1";
  row.id = "9a0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
  row.title = "Write the README";
  row.labels = {"docs"};
  row.created_at = "2026-01-10T08:00:00.000Z";
  row.updated_at = "2026-01-10T08:00:00.000Z";
  row.content_hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  row.relative_path = ".tarnwick/tickets/TW-1/ticket.md";
  return row;
}

DegradedRow degraded_row() {
  DegradedRow row;
  row.key = "TW-2";
  row.content_hash = "fcde2b2edba56bf408601fb721fe9b5c338d10ee429ea04fae5511b68fbf8fb9";
  row.relative_path = ".tarnwick/tickets/TW-2/ticket.md";
  row.byte_length = 512;
  row.diagnostic = Diagnostic::parse_failed("Frontmatter is not closed", 1);
  return row;
}

// The three numbers are all different, so each can be told apart in the output: 42 is the
// generation, 18.75 the rebuild time in milliseconds and 7 the sequence.
ProjectSnapshot rebuilt_snapshot() {
  return ProjectSnapshot::of(reference(), IndexSnapshot{{indexed_row(), degraded_row()}, 42, 18.75}, 7);
}

// Pairs an attribution with a detection time of 0.0, which must come out as 0.0 and not as 0.
TicketChanged attributed_change() {
  const ActivitySummary attribution{"evt_4a1b2c3d", "external_change", "2026-03-01T09:15:00.250Z",
                                    Actor::agent("builder-7", "Builder")};
  return TicketChanged{indexed_row(), 1, 0.0, attribution};
}

TEST(EventContractTest, EveryRecordIsItsGoldenFileByteForByte) {
  struct Case {
    std::string file;
    OrderedJson written;
  };
  // The {} that ends the plain TicketChanged is an empty attribution, so that member must be
  // missing from its text. The chunk mixes characters with the limits of a byte: {0, 'h', 'i',
  // '\n', 255} has to be written as the numbers 0, 104, 105, 10, 255, while the empty chunk must
  // still carry its list.
  const std::vector<Case> cases = {
      {"project_snapshot.json", to_json(rebuilt_snapshot())},
      {"project_snapshot_without_rebuild.json", to_json(ProjectSnapshot::of(reference(), IndexSnapshot{}, 0))},
      {"project_event_ticket_changed.json", to_json(ProjectEvent(TicketChanged{indexed_row(), 3, 52.5, {}}))},
      {"project_event_ticket_changed_attributed.json", to_json(ProjectEvent(attributed_change()))},
      {"project_event_ticket_removed.json", to_json(ProjectEvent(TicketRemoved{"TW-3a"}))},
      {"project_event_index_rebuilt.json",
       to_json(ProjectEvent(IndexRebuilt{rebuilt_snapshot(), RebuildReason::kOverflow}))},
      {"project_event_project_unavailable.json", to_json(ProjectEvent(ProjectUnavailable{"/home/ada/code/tarnwick"}))},
      {"stream_envelope.json", to_json(StreamEnvelope{kContractVersion, 8, "0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10",
                                                      "2026-03-01T09:15:01.000Z", TicketRemoved{"TW-3a"}})},
      {"stream_frame_started.json", to_json(StreamFrame(StreamStarted{"probe-1"}))},
      {"stream_frame_chunk.json", to_json(StreamFrame(StreamChunk{"probe-1", 0, {0, 'h', 'i', '\n', 255}}))},
      {"stream_frame_chunk_empty.json", to_json(StreamFrame(StreamChunk{"probe-1", 1, {}}))},
      {"stream_frame_finished.json", to_json(StreamFrame(StreamFinished{"probe-1", -1}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Read as raw text and never parsed, so a golden file that was reindented fails although its
    // JSON means the same.
    const std::string golden = testing::read_file(testing::source_path("tests/contract/" + c.file));
    // The dump ends at the closing brace; the line feed is added here because the golden file ends
    // with one.
    EXPECT_EQ(support::dump_json(c.written) + "\n", golden);
  }
}

}  // namespace
}  // namespace tarnwick::core::model
