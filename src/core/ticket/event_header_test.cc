// read_event_header against the general reading it stands for: the subset
// check, then the YAML reader and a StructReader over EventHeader. Whatever
// path a header takes, the fields and the fault must be the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/ticket/records.h"
#include "core/yaml/plain_block.h"
#include "core/yaml/reader.h"
#include "core/yaml/subset.h"

namespace tarnwick::core::ticket {
namespace {

// Serves as the expected result for the tests below, which therefore state no outcomes of their
// own. Gives the first fault's message, with the subset check ahead of the YAML reader, or nothing
// when the header reads.
std::optional<std::string> general_reading(const std::string& header, EventHeader& out) {
  if (std::optional<Diagnostic> outside = yaml::validate_subset(header)) return outside->message;
  std::optional<Diagnostic> fault = yaml::read_struct(header, "EventHeader", [&out](yaml::StructReader& reader) {
    reader.required("id", out.id)
        .required("kind", out.kind)
        .required("occurred_at", out.occurred_at)
        .optional("edited_at", out.edited_at)
        .required("actor", out.actor)
        .optional("changes", out.changes);
  });
  if (fault) return fault->message;
  return std::nullopt;
}

std::string describe(const EventHeader& h) {
  auto opt = [](const std::optional<std::string>& v) { return v ? "[" + *v + "]" : std::string("-"); };
  std::string out = h.id + "|" + h.kind + "|" + h.occurred_at + "|" + opt(h.edited_at) + "|" + h.actor.type + "|" +
                    opt(h.actor.id) + "|" + opt(h.actor.name);
  for (const ChangeHeader& c : h.changes) out += "|" + c.field + ":" + opt(c.from) + ">" + opt(c.to);
  return out;
}

// Runs both readings on the same text, each into a fresh header so that nothing carries over
// between them, and requires the same fault or the same fields.
void expect_same_reading(const std::string& header) {
  EventHeader quick;
  EventHeader general;
  const std::optional<std::string> quick_fault = read_event_header(header, quick);
  const std::optional<std::string> general_fault = general_reading(header, general);
  EXPECT_EQ(quick_fault, general_fault) << header;
  // Fields are compared only when both readings succeeded. If just one failed, the line above has
  // already reported it.
  if (!quick_fault && !general_fault) {
    EXPECT_EQ(describe(quick), describe(general)) << header;
  }
}

TEST(ReadEventHeaderTest, ReadsAsTheGeneralReaderOnWrittenAndFaultyHeaders) {
  const std::vector<std::string> headers = {
      "id: evt_1\nkind: comment\noccurred_at: 2026-07-20T00:00:00Z\nactor:\n  type: human\n",
      "id: evt_1\nkind: update\noccurred_at: 2026-07-20T00:00:00Z\nedited_at: 2026-07-21T00:00:00Z\nactor:\n"
      "  type: agent\n  id: scout-7\n  name: Scout\nchanges:\n  - field: status\n    from: todo\n    to: done\n"
      "  - field: title\n",
      // Null and omitted values, unknown keys, keys in another order.
      "extra: 1\nactor:\n  name: ~\n  type: agent\n  id:\nedited_at: null\nchanges: ~\noccurred_at: x\nkind:\nid: ~\n",
      // Faults the StructReader names.
      "kind: comment\noccurred_at: x\nactor:\n  type: human\n",
      "id: a\nkind: b\noccurred_at: x\nactor: human\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  id: x\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  type:\n    - human\n",
      "id:\n  x: 1\nkind: b\noccurred_at: x\nactor:\n  type: human\n",
      "id: a\nkind: b\noccurred_at: x\nedited_at:\n  - y\nactor:\n  type: human\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  type: human\nchanges: none\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  type: human\nchanges:\n  - x\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  type: human\nchanges:\n  - from: a\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  type: human\nchanges:\n  - field: f\n    to:\n      - z\n",
      // Faults of the subset check and the YAML reader, and the general path.
      "id: a\nid: b\nkind: b\noccurred_at: x\nactor:\n  type: human\n",
      "id: a\nkind: b\noccurred_at: x\nactor:\n  type: human\n  type: agent\n",
      "id: \"a\"\nkind: b\noccurred_at: x\nactor: {type: human}\n",
      "id: [a\n",
      "",
  };
  for (const std::string& header : headers) expect_same_reading(header);
}

TEST(ReadEventHeaderTest, ReadsAsTheGeneralReaderOnGeneratedHeaders) {
  // Every fragment ends with a newline, so any sequence of them is made of whole entries. Several
  // differ only in how they say nothing: `edited_at:` and `edited_at: ~` are null, while
  // `edited_at: ""` is an empty text.
  const std::vector<std::string> lines = {
      "id: evt_1\n",
      "id:\n",
      "id: ~\n",
      "kind: comment\n",
      "kind:\n  - x\n",
      "occurred_at: t\n",
      "edited_at: e\n",
      "edited_at:\n",
      "edited_at: ~\n",
      "actor:\n  type: human\n",
      "actor:\n  type: agent\n  id: a1\n  name: N\n",
      "actor:\n  id: a1\n",
      "actor: x\n",
      "changes:\n",
      "changes:\n  - field: f\n    from: a\n    to: b\n",
      "changes:\n  - field: f\n  - to: b\n",
      "changes: x\n",
      "other: 1\n",
      "edited_at: \"\"\n",
      "kind: \"~\"\n",
      "changes:\n  - field: \"f\"\n    from: \"false\"\n    to: \"\"\n",
      "id: \"q\"\n",
      "# note\n",
      "actor:\n  type: human\n  type: human\n",
  };
  // A fixed seed gives the same 2000 headers on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string header;
    // The remainder lies between 0 and 5, which makes 3 to 8 fragments. They are drawn with
    // repetition, so duplicate keys and missing required keys both turn up.
    const int count = 3 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) header += lines[rng() % lines.size()];
    expect_same_reading(header);
    // Stops after the first header that differs, instead of printing a failure for each later
    // round.
    if (::testing::Test::HasFailure()) break;
  }
}

// The headers the system writes are what the plain shape is for: should a
// change to the writers leave it, every read would take the slow path.
TEST(ReadEventHeaderTest, WrittenHeadersAreInThePlainShape) {
  const Actor agent = Actor::agent("scout-7", "Scout Seven");
  // Each record is paired with the markers of its own kind, which are needed to find it again in
  // the text. The two events cover a header with an edit time and changes, one of them without an
  // old value, and a header with neither.
  const std::vector<std::pair<const RecordMarkers*, std::string>> records = {
      {&record_markers(RecordKind::kEvent),
       render_event(true, EventKind::kUpdate, "2026-07-20T00:00:00.000Z", "2026-07-21T00:00:00.000Z",
                    {FieldChange{"status", "todo", "in_progress"}, FieldChange{"assignee", std::nullopt, "sam"}}, agent,
                    "updated this ticket", "")},
      {&record_markers(RecordKind::kEvent),
       render_event(true, EventKind::kComment, "2026-07-20T00:00:00.000Z", std::nullopt, {}, Actor::local(),
                    "commented", "Looks right.")},
      {&record_markers(RecordKind::kReference),
       render_reference(Reference{"ref_1", "docs/plan.md", "2026-07-20T00:00:00.000Z", agent})},
      {&record_markers(RecordKind::kAttachment),
       render_attachment(Attachment{"att_1", "plan.png", "Plan", "image/png", 12, "2026-07-20T00:00:00.000Z", agent})},
  };
  for (const auto& [markers, record] : records) {
    std::vector<Diagnostic> diagnostics;
    const std::vector<RawRecord> raw = collect_raw_records(record, 1, *markers, diagnostics);
    // Must stop the test on failure, because the next line takes the first record.
    ASSERT_EQ(raw.size(), 1u) << record;
    // The comparison tests above cannot notice a header leaving the plain shape, since both paths
    // give the same result. Only this line looks at the shape itself.
    EXPECT_TRUE(yaml::PlainTree::read(raw[0].header).has_value()) << record;
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
