// The bounded record form: reading a section's raw records, locating a record
// by its id, the actor header and the actor block.
#include "core/ticket/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ticket/body.h"
#include "testing/matchers.h"

namespace tarnwick::core::ticket {
namespace {

using ::tarnwick::testing::HasDiagnostic;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The readers and writers look their markers up the same way, while the texts below spell the
// markers out, so a change to a marker's wording shows up as failures here.
const RecordMarkers& kEvent = record_markers(RecordKind::kEvent);
const RecordMarkers& kReference = record_markers(RecordKind::kReference);

struct RawCase {
  std::string name;
  std::string section;
  // Written as header, body, line. The header keeps its line feeds and blanks; the body is already
  // trimmed.
  std::vector<RawRecord> records;
  // Compared as a whole list, so an empty one also asserts that nothing was reported.
  std::vector<Diagnostic> diagnostics;
};

TEST(CollectRawRecordsTest, ReadsTheRecordForm) {
  const std::vector<RawCase> cases = {
      {"no records", "## Activity\n\nJust words.\n", {}, {}},
      {"text between records is passed over",
       "## Activity\nbefore\n<!-- tarnwick:event\nid: a\n-->\n### A\n<!-- /tarnwick:event -->\nbetween\n"
       "<!-- tarnwick:event\nid: b\n-->\n<!-- /tarnwick:event -->\nafter\n",
       {{"id: a\n", "### A", 4}, {"id: b\n", "", 10}},
       {}},
      {"marker indented and followed by text still opens",
       "  <!-- tarnwick:event extra words\nid: a\n  -->  \n\n  body  \n\n\t<!-- /tarnwick:event -->\t\n",
       {{"id: a\n", "body", 2}},
       {}},
      {"header lines are kept untrimmed",
       "<!-- tarnwick:event\n  id: a  \n\n-->\n<!-- /tarnwick:event -->",
       {{"  id: a  \n\n", "", 2}},
       {}},
      {"terminator with other text ends nothing",
       "<!-- tarnwick:event\nid: a\n--> x\n-->\nb\n<!-- /tarnwick:event -->\n",
       {{"id: a\n--> x\n", "b", 2}},
       {}},
      {"closing marker outside a record is passed over", "<!-- /tarnwick:event -->\n", {}, {}},
      {"a missing closing marker is closed by the next record's",
       "<!-- tarnwick:event\nid: a\n-->\none\n<!-- tarnwick:event\nid: b\n-->\ntwo\n<!-- /tarnwick:event -->\n",
       {{"id: a\n", "one\n<!-- tarnwick:event\nid: b\n-->\ntwo", 2}},
       {}},
      {"section ends inside a header",
       "<!-- tarnwick:event\nid: a\n-->\n<!-- /tarnwick:event -->\n\n<!-- tarnwick:event\nid: b\n",
       {{"id: a\n", "", 2}},
       {Diagnostic::parse_failed("An activity record is missing its closing --> header terminator", 6)}},
      {"section ends inside a body",
       "\n<!-- tarnwick:event\nid: a\n-->\n### A\n<!-- /tarnwick:event --> x\n",
       {},
       {Diagnostic::parse_failed("An activity record is missing its closing <!-- /tarnwick:event --> marker", 2)}},
      {"other kinds' markers are text", "<!-- tarnwick:reference\nid: r\n-->\n<!-- /tarnwick:reference -->\n", {}, {}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, because the reader appends to the list and never clears it.
    std::vector<Diagnostic> diagnostics;
    EXPECT_EQ(collect_raw_records(c.section, 1, kEvent, diagnostics), c.records);
    EXPECT_EQ(diagnostics, c.diagnostics);
  }
}

TEST(CollectRawRecordsTest, CountsLinesFromTheSectionsFirstLine) {
  std::vector<Diagnostic> diagnostics;
  std::vector<RawRecord> records = collect_raw_records(
      "## Ticket References\n\n<!-- tarnwick:reference\nid: r\n-->\n<!-- /tarnwick:reference -->\n"
      "<!-- tarnwick:reference\n",
      40, kReference, diagnostics);
  // Must stop the test on failure, since the next line indexes the first record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].line, 43u);
  EXPECT_THAT(diagnostics, ElementsAre(Diagnostic::parse_failed(
                               "A reference record is missing its closing --> header terminator", 46)));
}

// The views point into the text passed in, so the caller keeps that string in a named variable for
// as long as the lines are used. A temporary would leave them dangling.
std::vector<std::string_view> lines_of(const std::string& text) { return body_lines(text); }

// The event and the reference carry only what their readers insist on: no edited_at, no changes,
// and an actor with a type alone.
TEST(CollectRecordsTest, ReadsEachSectionByItsKindIntoTheTicket) {
  const std::string event =
      "<!-- tarnwick:event\nid: e\nkind: create\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: human\n-->\n"
      "<!-- /tarnwick:event -->\n";
  const std::string reference =
      "<!-- tarnwick:reference\nid: r\npath: a.md\nadded_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: human\n-->\n"
      "<!-- /tarnwick:reference -->\n";
  // One ticket takes all four sections, so the totals at the end also show that each call appends
  // to what earlier calls left.
  Ticket ticket;
  // A record in another kind's section is the body splitter's to report;
  // the section's own reader passes it over.
  collect_records({"## Checklist\n" + event, 5, ChunkKind::kChecklist}, ticket);
  // The reference standing before the event must neither be read nor stop the event after it from
  // being found.
  collect_records({"## Activity\n" + reference + event, 9, ChunkKind::kActivity}, ticket);
  collect_records({"## Ticket References\n" + event + reference, 30, ChunkKind::kReferences}, ticket);
  collect_records({"## Attachments\n<!-- tarnwick:attachment\n", 50, ChunkKind::kAttachments}, ticket);
  // The event text was given to three sections and the reference text to two, yet each counts
  // once: only the section of the matching kind reads it.
  EXPECT_EQ(ticket.activity.size(), 1u);
  EXPECT_EQ(ticket.references.size(), 1u);
  EXPECT_THAT(ticket.attachments, IsEmpty());
  EXPECT_THAT(ticket.record_diagnostics, ElementsAre(Diagnostic::parse_failed(
                                             "An attachment record is missing its closing --> header terminator", 51)));
}

// The trailing numbers count lines from 0, as the spans do, not from 1 as diagnostics do.
TEST(BoundedRecordSpanTest, FindsTheFirstRecordWithTheId) {
  const std::string section =
      "## Ticket References\n"                                  // 0
      "\n"                                                      // 1
      "<!-- tarnwick:reference\nid: [broken\n-->\n"             // 2-4: header does not read
      "<!-- /tarnwick:reference -->\n"                          // 5
      "<!-- tarnwick:reference\nid: ref_1\n-->\nlink\n"         // 6-9
      "<!-- /tarnwick:reference -->\n"                          // 10
      "<!-- tarnwick:reference\nid: ref_1\n-->\n"               // 11-13: same id again
      "<!-- /tarnwick:reference -->\n"                          // 14
      "<!-- tarnwick:reference\nid: ref_open\n-->\nno close\n"  // 15-18: never closed
      "<!-- tarnwick:reference\nid: ref_2\n-->\n"               // 19-21
      "<!-- /tarnwick:reference -->\n";                         // 22
  const std::vector<std::string_view> lines = lines_of(section);
  // Two records carry this id. The earlier one wins, and the unreadable header before it does not
  // end the search.
  EXPECT_EQ(bounded_record_span(lines, kReference, "ref_1"), (RecordSpan{6, 10}));
  EXPECT_EQ(bounded_record_span(lines, kReference, "ref_2"), (RecordSpan{19, 22}));
  EXPECT_EQ(bounded_record_span(lines, kReference, "ref_open"), std::nullopt);
  // The id asked for is not trimmed before the comparison.
  EXPECT_EQ(bounded_record_span(lines, kReference, "ref_1 "), std::nullopt);
  // The id is compared after the header is read as YAML, so raw text that merely looks like the id
  // does not match.
  EXPECT_EQ(bounded_record_span(lines, kReference, "[broken"), std::nullopt);
  EXPECT_EQ(bounded_record_span(lines, kEvent, "ref_1"), std::nullopt);
}

// Unlike bounded_record_span, this search reads the full event header and also reports where the
// header ends.
TEST(RecordSpanTest, FindsAnEventByIdWithItsTerminator) {
  const std::string section =
      "## Activity\n"                                                                       // 0
      "<!-- tarnwick:event\nid: evt_open\nkind: comment\n-->\n### You\n"                    // 1-5: never closed
      "<!-- tarnwick:event\nid: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\n"  // 6-9
      "actor:\n  type: human\n-->\n### You commented\n\nHello\n"                            // 10-15
      "<!-- /tarnwick:event -->\n"                                                          // 16
      "<!-- tarnwick:event\nid: evt_2\nkind: comment\n-->\n"                                // 17-20: not an EventHeader
      "<!-- /tarnwick:event -->\n";                                                         // 21
  const std::vector<std::string_view> lines = lines_of(section);
  EXPECT_EQ(record_span(lines, "evt_1"), (EventSpan{6, 12, 16}));
  EXPECT_EQ(record_span(lines, "evt_open"), std::nullopt);
  // The id is there and the record is closed, but occurred_at and actor are missing, so the header
  // does not read as an EventHeader and cannot match.
  EXPECT_EQ(record_span(lines, "evt_2"), std::nullopt);
  EXPECT_EQ(record_span({}, "evt_1"), std::nullopt);
}

TEST(ActorHeaderTest, IntoActorTakesOnlyTheThreeTypeWords) {
  struct Case {
    ActorHeader header;
    // Nothing here means that the header must be refused.
    std::optional<Actor> actor;
  };
  // Type words match exactly, with no trimming or change of case. Id and name pass through
  // untouched: the blanks around " Claude " stay, and an empty string stays present instead of
  // turning into an absent value.
  const std::vector<Case> cases = {
      {{"human", "local", std::nullopt}, Actor::human("local")},
      {{"agent", std::nullopt, " Claude "}, Actor::agent(std::nullopt, " Claude ")},
      {{"unknown", std::nullopt, std::nullopt}, Actor::unknown()},
      {{"agent", "", ""}, Actor::agent("", "")},
      {{"Human", std::nullopt, std::nullopt}, std::nullopt},
      {{"human ", std::nullopt, std::nullopt}, std::nullopt},
      {{"", std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.type);
    // into_actor consumes its header, so it runs on a copy; the original type is still needed for
    // the expected message.
    error::Checked<Actor> actor = ActorHeader(c.header).into_actor();
    if (c.actor) {
      ASSERT_TRUE(actor.ok()) << actor.diagnostic().message;
      EXPECT_EQ(*actor, *c.actor);
    } else {
      // The type is quoted as written, so an empty one leaves the message ending after "found ".
      // No line is set, because the caller puts the record's line on its own diagnostic.
      EXPECT_THAT(actor, HasDiagnostic(ErrorCode::kParseFailed,
                                       "actor type must be one of human, agent, unknown; found " + c.header.type,
                                       std::nullopt));
    }
  }
}

TEST(RenderActorTest, WritesIdBeforeNameAndEncodesThem) {
  struct Case {
    Actor actor;
    std::string block;
  };
  // A name holding ": " is quoted, as it would otherwise read as a mapping, and an empty name is
  // quoted to keep it apart from an absent one, which gets no line.
  const std::vector<Case> cases = {
      {Actor::human("local"), "added_by:\n  type: human\n  id: local\n"},
      {Actor::agent("codex-1", "Codex: night shift"),
       "added_by:\n  type: agent\n  id: codex-1\n  name: \"Codex: night shift\"\n"},
      {Actor::agent(std::nullopt, ""), "added_by:\n  type: agent\n  name: \"\"\n"},
      {Actor::unknown(), "added_by:\n  type: unknown\n"},
  };
  for (const Case& c : cases) {
    // Text already in the string must survive, since the block is appended in the middle of a
    // record.
    std::string out = "before\n";
    render_actor(out, c.actor);
    EXPECT_EQ(out, "before\n" + c.block);
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
