/*
 * Checks edits of a ticket body byte by byte, blank lines and a missing final line feed included.
 * The document tests put a body behind front matter, parse it, run the operation and compare the
 * resulting text with what is expected, so a stray change next to the edit shows up as well. Tests
 * that add records also render the document and parse it again, to show that the new text can be
 * read. The line map tests need no document and hand section text straight to rewrite_lines. Small
 * builder functions make the records, so input and expectation are spelled the same way.
 */
#include "core/ticket/record_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "core/ticket/records.h"

namespace tarnwick::core::ticket {
namespace {

using ::testing::HasSubstr;

// The key has to stay TW-1, the key that is handed to TicketDocument::parse throughout. The last
// byte must be the line feed after the closing delimiter, because one test removes exactly that
// byte.
constexpr std::string_view kFrontMatter =
    "---\n"
    "format: tarnwick.ticket/v1\n"
    "id: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\n"
    "key: TW-1\n"
    "title: Records\n"
    "status: todo\n"
    "priority: p2\n"
    "created_at: 2026-07-20T08:00:00Z\n"
    "updated_at: 2026-07-20T08:00:00Z\n"
    "---\n";

// The result ends in one line feed and has no blank line around it. The cases write the blank
// lines between records themselves, which keeps them visible in the expected text.
std::string attachment(std::string_view id) {
  return "<!-- tarnwick:attachment\nid: " + std::string(id) + "\nfile: attachments/" + std::string(id) +
         ".png\nname: a.png\nmedia_type: image/png\nsize: 1\nadded_at: 2026-07-21T09:00:00Z\nadded_by:\n  type: human\n"
         "-->\n[a.png](./attachments/a.png)\n<!-- /tarnwick:attachment -->\n";
}

// Like attachment, this ends in a single line feed. Only the id and the path vary with the
// argument; the link line is the same for each id.
std::string reference(std::string_view id) {
  return "<!-- tarnwick:reference\nid: " + std::string(id) + "\npath: docs/" + std::string(id) +
         ".md\nadded_at: 2026-07-21T09:00:00Z\nadded_by:\n  type: human\n-->\n[x](../../../docs/x.md)\n"
         "<!-- /tarnwick:reference -->\n";
}

// extra_header is put between occurred_at and actor, which is where a rewritten comment is
// expected to carry edited_at. It must be empty or whole lines with their line feeds, or it would
// run into the actor key. The body needs its final line feed too, so that the closing marker
// stands on a line of its own.
std::string event_text(std::string_view id, std::string_view extra_header = "",
                       std::string_view body = "### You commented\n\nOld text.\n") {
  return "<!-- tarnwick:event\nid: " + std::string(id) + "\nkind: comment\noccurred_at: 2026-07-20T08:00:00Z\n" +
         std::string(extra_header) + "actor:\n  type: human\n  id: local\n-->\n" + std::string(body) +
         "<!-- /tarnwick:event -->\n";
}

// A failed parse is recorded with EXPECT, as the fatal ASSERT macros cannot be used in a function
// that returns a value. The caller then gets an empty document and runs on, so the first failure
// reported, with the full text, is the one to look at.
TicketDocument parsed_document(std::string_view body, std::string_view front_matter = kFrontMatter) {
  const std::string text = std::string(front_matter) + std::string(body);
  error::Checked<TicketDocument> document = TicketDocument::parse(text, "TW-1");
  EXPECT_TRUE(document.ok()) << (document.ok() ? "" : document.diagnostic().display()) << "\n" << text;
  return document.ok() ? std::move(*document) : TicketDocument{};
}

// Joins the chunks without separators, because their texts keep their own line feeds. The front
// matter is not part of the result, so expectations start at the first byte after it.
std::string body_of(const TicketDocument& document) {
  std::string out;
  for (const Chunk& chunk : document.chunks) out += chunk.text;
  return out;
}

// ---- Bounded records ---------------------------------------------------------

struct InsertCase {
  std::string name;
  std::string body;
  RecordKind kind;
  // Where the record goes: start, end, or after the record with a given id. Only the last form
  // names something that may be missing, and both cases that expect a refusal use it.
  RecordSlot slot;
  std::string record;
  // When this is false, expected repeats body, which checks that a refused insert leaves the text
  // alone.
  bool placed;
  std::string expected;  // the body afterwards
};

class InsertRecordTest : public ::testing::TestWithParam<InsertCase> {};

// The returned flag and the text are compared separately, so an insert that answers false but has
// already changed something is caught.
TEST_P(InsertRecordTest, PlacesTheRecord) {
  const InsertCase& c = GetParam();
  TicketDocument document = parsed_document(c.body);
  EXPECT_EQ(document.insert_record(record_markers(c.kind), c.slot, c.record), c.placed);
  EXPECT_EQ(body_of(document), c.expected);
  // Whatever was placed reads back.
  error::Checked<TicketDocument> again = TicketDocument::parse(document.render(), "TW-1");
  // This has to be fatal, since the next line dereferences the result. Faults in single records
  // are looked up in record_diagnostics, apart from the success of the parse.
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->ticket.record_diagnostics.empty());
}

// The first line feed is the blank line above the heading and belongs to whatever precedes the
// section. Expectations that place a new section in between use substr(1), as they have already
// written that line feed before the new heading.
const std::string kActivity = "\n## Activity\n\n" + event_text("evt_00000001");

// In the first case the body's own leading line feed stays in front, the new section adds a blank
// line above its heading and one below its record, and the Activity heading follows. In the second
// the blank line already above Activity serves the new heading, so just one stands there. The last
// case cuts the final line feed off att_1 and expects it back before the blank line and att_2.
// Case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertRecordTest,
    ::testing::Values(
        InsertCase{"FirstAttachmentMakesSectionBeforeActivity", kActivity, RecordKind::kAttachment, RecordSlot::end(),
                   attachment("att_1"), true,
                   "\n\n## Attachments\n\n" + attachment("att_1") + "\n" + kActivity.substr(1)},
        InsertCase{"FirstReferenceGoesAfterAttachments", "\n## Attachments\n\n" + attachment("att_1") + kActivity,
                   RecordKind::kReference, RecordSlot::start(), reference("ref_1"), true,
                   "\n## Attachments\n\n" + attachment("att_1") + "\n## Ticket References\n\n" + reference("ref_1") +
                       "\n" + kActivity.substr(1)},
        InsertCase{"NewSectionAtTheEndGetsNoTrailingBlank", "Just a description.\n", RecordKind::kReference,
                   RecordSlot::end(), reference("ref_1"), true,
                   "Just a description.\n\n## Ticket References\n\n" + reference("ref_1")},
        InsertCase{"AfterWithoutSectionIsNotPlaced", kActivity, RecordKind::kReference, RecordSlot::after("ref_1"),
                   reference("ref_2"), false, kActivity},
        InsertCase{"EndGoesAfterTheLastRecord",
                   "\n## Ticket References\n\n" + reference("ref_1") + "\n" + reference("ref_2") + kActivity,
                   RecordKind::kReference, RecordSlot::end(), reference("ref_3"), true,
                   "\n## Ticket References\n\n" + reference("ref_1") + "\n" + reference("ref_2") + "\n" +
                       reference("ref_3") + kActivity},
        InsertCase{"EndInAnEmptySectionGoesBelowTheHeading", "\n## Ticket References\n" + kActivity,
                   RecordKind::kReference, RecordSlot::end(), reference("ref_1"), true,
                   "\n## Ticket References\n\n" + reference("ref_1") + kActivity},
        InsertCase{"StartGoesBeforeTheFirstRecordWithABlankAfter",
                   "\n## Ticket References\n\n" + reference("ref_1") + kActivity, RecordKind::kReference,
                   RecordSlot::start(), reference("ref_0"), true,
                   "\n## Ticket References\n\n" + reference("ref_0") + "\n" + reference("ref_1") + kActivity},
        InsertCase{"AfterGoesDirectlyAfterThatRecord",
                   "\n## Ticket References\n\n" + reference("ref_1") + "\n" + reference("ref_2") + kActivity,
                   RecordKind::kReference, RecordSlot::after("ref_1"), reference("ref_9"), true,
                   "\n## Ticket References\n\n" + reference("ref_1") + "\n" + reference("ref_9") + "\n" +
                       reference("ref_2") + kActivity},
        InsertCase{"AfterAMissingIdIsNotPlaced", "\n## Ticket References\n\n" + reference("ref_1") + kActivity,
                   RecordKind::kReference, RecordSlot::after("ref_7"), reference("ref_9"), false,
                   "\n## Ticket References\n\n" + reference("ref_1") + kActivity},
        InsertCase{"EndOfASectionWithoutFinalLineFeed",
                   "\n## Attachments\n\n" + attachment("att_1").substr(0, attachment("att_1").size() - 1),
                   RecordKind::kAttachment, RecordSlot::end(), attachment("att_2"), true,
                   "\n## Attachments\n\n" + attachment("att_1") + "\n" + attachment("att_2")}),
    [](const auto& info) { return info.param.name; });

// With no body and no line feed after the delimiter, a heading added as it is would end up on the
// delimiter's own line, and the front matter would no longer be closed. The check goes through
// render, because body_of would not show the join.
TEST(InsertRecordTest, SuppliesTheLineFeedAfterAClosingDelimiterThatEndsTheFile) {
  std::string front_matter(kFrontMatter);
  front_matter.pop_back();
  TicketDocument document = parsed_document("", front_matter);
  // Makes sure the shortened front matter still parses and that the delimiter is held without a
  // line feed; otherwise the rest would not exercise the join.
  ASSERT_EQ(document.closing_delimiter, "---");
  ASSERT_TRUE(document.insert_record(record_markers(RecordKind::kReference), RecordSlot::end(), reference("ref_1")));
  EXPECT_THAT(document.render(), HasSubstr("\n---\n## Ticket References\n\n<!-- tarnwick:reference\n"));
  error::Checked<TicketDocument> again = TicketDocument::parse(document.render(), "TW-1");
  ASSERT_TRUE(again.ok()) << again.diagnostic().display();
  EXPECT_EQ(again->ticket.references.size(), 1u);
}

// The kind selects the operation as well as the markers: events go through remove_activity_record,
// other kinds through remove_record.
struct RemoveCase {
  std::string name;
  std::string body;
  RecordKind kind;
  std::string id;
  bool removed;
  std::string expected;
};

class RemoveRecordTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveRecordTest, RemovesTheRecordAndOneBlankLine) {
  const RemoveCase& c = GetParam();
  TicketDocument document = parsed_document(c.body);
  // remove_activity_record takes no markers, so the two calls cannot be folded into one.
  const bool removed = c.kind == RecordKind::kEvent ? document.remove_activity_record(c.id)
                                                    : document.remove_record(record_markers(c.kind), c.id);
  EXPECT_EQ(removed, c.removed);
  EXPECT_EQ(body_of(document), c.expected);
}

// One blank line stands between the two records and none after the second. The text ends in a line
// feed, which one case cuts off to test the final line feed rule.
const std::string kTwoRefs = "\n## Ticket References\n\n" + reference("ref_1") + "\n" + reference("ref_2");

// A removal takes one neighbouring blank line along, so the remaining records keep a single blank
// line between them and the next heading. Where ref_2 ends the file without a line feed, ref_1
// becomes the last record and gives up its own line feed. The attachment case asks for an id that
// does exist, but under reference markers, and must find nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveRecordTest,
    ::testing::Values(
        RemoveCase{"OnlyRecordLeavesHeadingAndBlank", "\n## Ticket References\n\n" + reference("ref_1") + kActivity,
                   RecordKind::kReference, "ref_1", true, "\n## Ticket References\n\n" + kActivity.substr(1)},
        RemoveCase{"BlankAfterGoesWithIt", kTwoRefs + kActivity, RecordKind::kReference, "ref_1", true,
                   "\n## Ticket References\n\n" + reference("ref_2") + kActivity},
        RemoveCase{"BlankBeforeGoesWhenNoneAfter", kTwoRefs + kActivity, RecordKind::kReference, "ref_2", true,
                   "\n## Ticket References\n\n" + reference("ref_1") + kActivity},
        RemoveCase{"LastRecordWithoutFinalLineFeedStaysWithout", kTwoRefs.substr(0, kTwoRefs.size() - 1),
                   RecordKind::kReference, "ref_2", true,
                   "\n## Ticket References\n\n" + reference("ref_1").substr(0, reference("ref_1").size() - 1)},
        RemoveCase{"MissingIdRemovesNothing", kTwoRefs, RecordKind::kReference, "ref_3", false, kTwoRefs},
        RemoveCase{"AttachmentMarkersDoNotMatchAReference", kTwoRefs, RecordKind::kAttachment, "ref_1", false,
                   kTwoRefs},
        RemoveCase{"EventRecord", "\n## Activity\n\n" + event_text("evt_1") + "\n" + event_text("evt_2"),
                   RecordKind::kEvent, "evt_1", true, "\n## Activity\n\n" + event_text("evt_2")}),
    [](const auto& info) { return info.param.name; });

// ---- Activity -----------------------------------------------------------------

TEST(AppendActivityTest, AddsABlankLineAndTheRecord) {
  // An append has no flag to compare here; the cases differ only in how the text ends before the
  // record is added.
  struct Case {
    std::string name;
    std::string body;
    std::string expected;
  };
  const std::string record = event_text("evt_9");
  // A blank line is added even when the section already ends in one, so that case ends up with
  // two. A missing final line feed is supplied first: "Some text" gets one to end its line and
  // another for the blank line above the new heading. An empty body gets no blank line at all.
  const Case cases[] = {
      {"AfterTheLastRecord", kActivity, kActivity + "\n" + record},
      {"SectionEndingWithABlankKeepsIt", kActivity + "\n", kActivity + "\n\n" + record},
      {"SectionWithoutFinalLineFeed", kActivity.substr(0, kActivity.size() - 1), kActivity + "\n" + record},
      {"NoSectionAfterText", "Some text", "Some text\n\n## Activity\n\n" + record},
      {"NoSectionNoText", "", "## Activity\n\n" + record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicketDocument document = parsed_document(c.body);
    document.append_activity(record);
    EXPECT_EQ(body_of(document), c.expected);
    error::Checked<TicketDocument> again = TicketDocument::parse(document.render(), "TW-1");
    ASSERT_TRUE(again.ok());
    // Reading the id from the back of the list shows that the new record was parsed as a record of
    // its own and stands last.
    EXPECT_EQ(again->ticket.activity.back().id, "evt_9");
  }
}

// The new body is passed with spaces and a line feed around it, which must be trimmed, while the
// blank line between its paragraphs stays. A heading line at the top of the old body is kept, and
// a body without one does not gain one. An existing edited_at is replaced, not joined by a second.
TEST(SetCommentBodyTest, RewritesTheBodyAndStampsTheEditTime) {
  struct Case {
    std::string name;
    std::string record;
    std::string expected;
  };
  const std::string now = "2026-07-30T10:00:00.000Z";
  const Case cases[] = {
      {"AddsEditedAtAfterOccurredAt", event_text("evt_1"),
       event_text("evt_1", "edited_at: " + now + "\n", "### You commented\n\nNew first.\n\nNew second.\n")},
      {"ReplacesEditedAt", event_text("evt_1", "edited_at: 2026-07-21T00:00:00Z\n"),
       event_text("evt_1", "edited_at: " + now + "\n", "### You commented\n\nNew first.\n\nNew second.\n")},
      {"BodyWithoutHeading", event_text("evt_1", "", "Old text.\n"),
       event_text("evt_1", "edited_at: " + now + "\n", "New first.\n\nNew second.\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // evt_0 stands in front with the same old body, so a rewrite that took the first comment
    // instead of matching the id would show.
    TicketDocument document = parsed_document("\n## Activity\n\n" + event_text("evt_0") + "\n" + c.record);
    ASSERT_TRUE(document.set_comment_body("evt_1", "  New first.\n\nNew second.\n ", now));
    EXPECT_EQ(body_of(document), "\n## Activity\n\n" + event_text("evt_0") + "\n" + c.expected);
  }
  // An unknown id must answer false and leave the text as it was.
  TicketDocument document = parsed_document(kActivity);
  EXPECT_FALSE(document.set_comment_body("evt_404", "x", now));
  EXPECT_EQ(body_of(document), kActivity);
}

// ---- Checklist ----------------------------------------------------------------

constexpr std::string_view kItems =
    "\n## Checklist\n\n"
    "- [ ] one <!-- tarnwick:item=ck_1 -->\n"
    "- [x] two <!-- tarnwick:item=ck_2 -->\n"
    "- [ ] three <!-- tarnwick:item=ck_3 -->\n";

// A new item belongs directly below the last item, not at the end of the section: the blank line
// and the notes stay beneath it. Only a section without items takes it at its end. If the last
// item lacks its line feed, one is supplied, or both items would share a line.
TEST(AppendChecklistItemTest, PutsTheItemOnALineOfItsOwn) {
  struct Case {
    std::string name;
    std::string body;
    std::string expected;
  };
  const std::string line = "- [ ] new <!-- tarnwick:item=ck_9 -->\n";
  const std::string items(kItems);
  const Case cases[] = {
      {"AfterTheLastItem", items + "\nnotes below\n" + kActivity, items + line + "\nnotes below\n" + kActivity},
      {"LastItemEndsTheFileWithoutLineFeed", items.substr(0, items.size() - 1), items + line},
      {"SectionWithoutItems", "\n## Checklist\n\ntext\n", "\n## Checklist\n\ntext\n" + line},
      // The new section comes with its own blank line in front and none after.
      {"NewSectionBeforeActivity", "Desc.\n" + kActivity, "Desc.\n\n\n## Checklist\n\n" + line + kActivity.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicketDocument document = parsed_document(c.body);
    document.append_checklist_item("ck_9", "new");
    EXPECT_EQ(body_of(document), c.expected);
  }
}

TEST(MoveChecklistItemTest, MovesOneLine) {
  struct Case {
    std::string name;
    std::string body;
    std::string id;
    // Empty means the item is to become the first one, above the other items but below any text
    // that introduces them.
    std::optional<std::string> after;
    bool moved;
    std::string expected;
  };
  const std::string one = "- [ ] one <!-- tarnwick:item=ck_1 -->\n";
  const std::string two = "- [x] two <!-- tarnwick:item=ck_2 -->\n";
  const std::string three = "- [ ] three <!-- tarnwick:item=ck_3 -->\n";
  const std::string head = "\n## Checklist\n\nIntro text.\n";
  // When ck_3 ends the file without a line feed and moves to the front, it gains one, and ck_2,
  // now last, loses its own. An unknown item or an unknown target refuses the move. In the
  // two-section case ck_2 exists, yet the move is refused and both sections stay as they are.
  const Case cases[] = {
      {"WithoutAfterBecomesFirstItemBelowText", head + one + two + three, "ck_3", std::nullopt, true,
       head + three + one + two},
      {"AfterAnotherItem", head + one + two + three, "ck_1", "ck_2", true, head + two + one + three},
      {"LastLineWithoutLineFeed", head + one + two + three.substr(0, three.size() - 1), "ck_3", std::nullopt, true,
       head + three + one + two.substr(0, two.size() - 1)},
      {"MissingItem", head + one, "ck_7", std::nullopt, false, head + one},
      {"MissingAfter", head + one + two, "ck_1", "ck_7", false, head + one + two},
      {"TwoSections", head + one + "\n## Checklist\n\n" + two, "ck_2", std::nullopt, false,
       head + one + "\n## Checklist\n\n" + two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicketDocument document = parsed_document(c.body);
    // The view points into the case's own string, which outlives the call.
    std::optional<std::string_view> after;
    if (c.after) after = *c.after;
    EXPECT_EQ(document.move_checklist_item(c.id, after), c.moved);
    EXPECT_EQ(body_of(document), c.expected);
  }
}

// ck_2 stands in both sections and must read as unchecked in both afterwards. The second one keeps
// its two-space indent.
TEST(SetChecklistCheckedTest, RewritesTheBoxInEverySection) {
  TicketDocument document =
      parsed_document(std::string(kItems) + "\n## Checklist\n\n  - [ ] two again <!-- tarnwick:item=ck_2 -->\n");
  document.set_checklist_checked("ck_2", false);
  document.set_checklist_checked("ck_3", true);
  EXPECT_EQ(body_of(document),
            "\n## Checklist\n\n"
            "- [ ] one <!-- tarnwick:item=ck_1 -->\n"
            "- [ ] two <!-- tarnwick:item=ck_2 -->\n"
            "- [x] three <!-- tarnwick:item=ck_3 -->\n"
            "\n## Checklist\n\n  - [ ] two again <!-- tarnwick:item=ck_2 -->\n");
}

// The indent and the text behind the marker survive a new text, while the box is written afresh,
// so [X] turns into [x].
TEST(RewriteLinesTest, MapsOnlyTheLinesItMatches) {
  const std::string section =
      "## Checklist\n"
      "  - [X] upper <!-- tarnwick:item=ck_1 --> trailing\n"
      "- [ ] other <!-- tarnwick:item=ck_2 -->\n"
      "not an item\n";
  EXPECT_EQ(rewrite_lines(section, TextMap{"ck_1", "renamed", true}),
            "## Checklist\n"
            "  - [x] renamed <!-- tarnwick:item=ck_1 --> trailing\n"
            "- [ ] other <!-- tarnwick:item=ck_2 -->\n"
            "not an item\n");
  // The line of ck_1 does not match, so its upper-case box is not normalised in passing.
  EXPECT_EQ(rewrite_lines(section, BoxMap{"ck_2", true}),
            "## Checklist\n"
            "  - [X] upper <!-- tarnwick:item=ck_1 --> trailing\n"
            "- [x] other <!-- tarnwick:item=ck_2 -->\n"
            "not an item\n");
  // Both items have a readable id and the other lines are no items, so there is nothing to fill
  // in.
  EXPECT_EQ(rewrite_lines(section, MissingIdsMap{}), section);
}

// Fresh ids differ from run to run, so the result is matched by pattern: ck_ and eight lower-case
// hex digits. The spaces after "by hand" shrink to the single one before the marker.
TEST(RewriteLinesTest, MissingIdsGivesIdsOnlyToLinesWithoutAnyMarker) {
  const std::string section =
      "## Checklist\n"
      "- [ ] by hand   \n"
      "- [x] kept <!-- tarnwick:item=ck_2 -->\n"
      "- [ ] broken <!-- tarnwick:item= -->\n"
      "- [ ] last without line feed";
  const std::string once = rewrite_lines(section, MissingIdsMap{});
  // regex_match has to cover the whole text, so a line feed added after the last line would fail
  // here.
  EXPECT_TRUE(
      std::regex_match(once, std::regex("## Checklist\n"
                                        "- \\[ \\] by hand <!-- tarnwick:item=ck_[0-9a-f]{8} -->\n"
                                        "- \\[x\\] kept <!-- tarnwick:item=ck_2 -->\n"
                                        "- \\[ \\] broken <!-- tarnwick:item= -->\n"
                                        "- \\[ \\] last without line feed <!-- tarnwick:item=ck_[0-9a-f]{8} -->")))
      << once;
  // A line whose marker does not read is not given a second one, so the
  // text does not grow from edit to edit.
  EXPECT_EQ(rewrite_lines(once, MissingIdsMap{}), once);
}

}  // namespace
}  // namespace tarnwick::core::ticket
