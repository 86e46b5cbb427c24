/*
 * Checks the body splitter, the marker recogniser and the checklist reader, mostly through tables
 * of input and expected result. Splits are compared in a compact form, kind and first line of each
 * chunk, and the chunk texts are often joined again to show that no byte was lost. The first line
 * number passed in is usually not 1, so a result that ignored that offset would fail.
 */
#include "core/ticket/body.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarnwick::core::ticket {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Joining the chunks in order must give back the body exactly; the tests compare this with their
// input.
std::string joined_texts(const std::vector<Chunk>& chunks) {
  std::string out;
  for (const Chunk& chunk : chunks) out += chunk.text;
  return out;
}

// Kinds and first lines of the chunks, "description@5 checklist@7".
std::string shape(const SplitBody& split) {
  // Indexed by the value of ChunkKind, so the names must follow the order of that enum.
  static const char* kNames[] = {"description", "checklist", "attachments", "references", "activity"};
  std::string out;
  for (const Chunk& chunk : split.chunks) {
    if (!out.empty()) out += " ";
    out += kNames[static_cast<int>(chunk.kind)];
    out += "@" + std::to_string(chunk.line);
  }
  return out;
}

// The numbers in the expected shape count from 10, the first line that the test passes for each
// body.
struct SplitCase {
  std::string name;
  std::string body;
  std::string shape;
};

// Covers what counts as a heading (blanks around it are allowed, while another level, case or
// wording is not) and what hides one (an open fence or record). A repeated heading starts a second
// chunk of the same kind.
TEST(SplitChunksTest, DividesAtReservedHeadingsOnly) {
  const std::vector<SplitCase> cases = {
      {"empty body", "", ""},
      {"description only", "Some words\n", "description@10"},
      {"starts with a heading", "## Checklist\n- [ ] a\n", "checklist@10"},
      {"one blank line first", "\n## Checklist\n", "description@10 checklist@11"},
      {"all four sections", "d\n## Checklist\n## Attachments\n## Ticket References\n## Activity\n",
       "description@10 checklist@11 attachments@12 references@13 activity@14"},
      {"heading with blanks around it", "d\n  ## Checklist \t\n", "description@10 checklist@11"},
      {"heading without final line feed", "d\n## Activity", "description@10 activity@11"},
      {"third number sign", "### Checklist\n", "description@10"},
      {"no space", "##Checklist\n", "description@10"},
      {"lower case", "## checklist\n", "description@10"},
      {"other words", "## Checklists\n## Notes\n", "description@10"},
      {"repeated kind", "## Checklist\n- [ ] a\n## Checklist\n- [ ] b\n", "checklist@10 checklist@12"},
      {"fenced heading", "```\n## Activity\n```\n", "description@10"},
      {"tilde fence", "~~~md\n## Activity\n~~~\n## Activity\n", "description@10 activity@13"},
      {"four backticks closed by three", "````\n## Activity\n```\n## Checklist\n", "description@10 checklist@13"},
      {"tilde does not close backticks", "```\n~~~\n## Activity\n", "description@10"},
      {"heading inside a record", "## Activity\n<!-- tarnwick:event\n-->\n## Checklist\n<!-- /tarnwick:event -->\n",
       "activity@10"},
      {"sections after a closed record", "## Activity\n<!-- tarnwick:event\n<!-- /tarnwick:event -->\n## Checklist\n",
       "activity@10 checklist@13"},
      {"fence marker inside a record is text",
       "## Activity\n<!-- tarnwick:event\n```\n<!-- /tarnwick:event -->\n## Checklist\n", "activity@10 checklist@14"},
  };
  for (const SplitCase& c : cases) {
    // The case name appears in a failure message, which tells the table rows apart.
    SCOPED_TRACE(c.name);
    SplitBody split = split_chunks(c.body, 10);
    EXPECT_EQ(shape(split), c.shape);
    EXPECT_EQ(joined_texts(split.chunks), c.body);
    // Each record in the table is an event under the Activity heading, so no row may produce a
    // diagnostic.
    EXPECT_THAT(split.diagnostics, IsEmpty());
  }
}

TEST(SplitChunksTest, ChunkTextsKeepHeadingAndLines) {
  // With the first line at 6, the blank line is 7 and the heading 8. The blank line belongs to the
  // description chunk, whose stored text keeps it.
  SplitBody split = split_chunks("Intro\n\n## Checklist\n- [ ] a\n", 6);
  ASSERT_EQ(split.chunks.size(), 2u);
  EXPECT_EQ(split.chunks[0], (Chunk{"Intro\n\n", 6, ChunkKind::kDescription}));
  EXPECT_EQ(split.chunks[1], (Chunk{"## Checklist\n- [ ] a\n", 8, ChunkKind::kChecklist}));
  // The chunk keeps its line feeds, but description_of() trims them; with no description chunk the
  // result is empty.
  EXPECT_EQ(description_of(split.chunks), "Intro");
  EXPECT_EQ(description_of(split_chunks("## Checklist\n", 6).chunks), "");
}

TEST(SplitChunksTest, ReportsRecordsOutsideTheirSection) {
  const std::string body =
      "Intro\n"                          // 20
      "## Checklist\n"                   // 21
      "<!-- tarnwick:event\n"            // 22
      "id: evt_1\n"                      // 23
      "-->\n"                            // 24
      "## Attachments\n"                 // 25: inside the record, not a heading
      "<!-- /tarnwick:event -->\n"       // 26
      "<!-- tarnwick:reference -->\n"    // 27: opens a reference record under Checklist
      "<!-- /tarnwick:reference -->\n"   // 28
      "  <!-- tarnwick:attachment x\n"   // 29: an attachment record, still under Checklist
      "<!-- /tarnwick:attachment -->\n"  // 30
      "## Ticket References\n"           // 31
      "<!-- tarnwick:reference\n"        // 32: in place, no diagnostic
      "<!-- /tarnwick:reference -->\n";
  SplitBody split = split_chunks(body, 20);
  EXPECT_EQ(shape(split), "description@20 checklist@21 references@31");
  EXPECT_THAT(
      split.diagnostics,
      ElementsAre(Diagnostic::parse_failed("An activity record appears outside its ## Activity section", 22),
                  Diagnostic::parse_failed("A reference record appears outside its ## Ticket References section", 27),
                  Diagnostic::parse_failed("An attachment record appears outside its ## Attachments section", 29)));
  EXPECT_FALSE(split.unclosed_record.has_value());
  EXPECT_EQ(joined_texts(split.chunks), body);
}

TEST(SplitChunksTest, MarkersInsideFencesAreText) {
  SplitBody split = split_chunks("```\n<!-- tarnwick:event\n```\n## Activity\n", 1);
  EXPECT_EQ(shape(split), "description@1 activity@4");
  EXPECT_THAT(split.diagnostics, IsEmpty());
  EXPECT_FALSE(split.unclosed_record.has_value());
}

TEST(SplitChunksTest, UnclosedFenceRunsToTheEndAndIsReportedWithItsOpeningLine) {
  // A tilde line does not close a backtick fence; the fence holds the
  // heading and the record after it.
  const std::string body = "Steps:\n````sh\nmake\n~~~\n## Activity\n<!-- tarnwick:event\n";
  SplitBody split = split_chunks(body, 16);
  EXPECT_EQ(shape(split), "description@16");
  // The fence opens on the second line, 16 + 1 = 17, and is reported with three backticks although
  // the line has four.
  EXPECT_EQ(split.unclosed_fence, (UnclosedFence{"```", 17}));
  EXPECT_FALSE(split.unclosed_record.has_value());
  EXPECT_EQ(joined_texts(split.chunks), body);

  // A closing fence may carry more text: "~~~ end" closes the block, so nothing is left open.
  EXPECT_FALSE(split_chunks("~~~\nx\n~~~ end\n## Activity\n", 1).unclosed_fence.has_value());
}

// No closing marker follows, so the Activity heading and the note stay in the attachments chunk.
// The bare "-->" line does not close the record, which is reported at its opening line, 8 + 1 = 9.
TEST(SplitChunksTest, UnclosedRecordRunsToTheEndAndIsReported) {
  const std::string body = "## Attachments\n<!-- tarnwick:attachment\nid: att_1\n-->\n## Activity\n- note\n";
  SplitBody split = split_chunks(body, 8);
  EXPECT_EQ(shape(split), "attachments@8");
  EXPECT_EQ(split.unclosed_record, (UnclosedRecord{RecordKind::kAttachment, 9}));
  EXPECT_EQ(joined_texts(split.chunks), body);
}

TEST(MarkerLineTest, RecognisesOpeningAndClosingLines) {
  // An empty kind means that the line is no marker at all; the role is then not compared.
  struct Case {
    std::string line;
    std::optional<RecordKind> kind;
    MarkerLine::Role role = MarkerLine::kOpening;
  };
  const std::vector<Case> cases = {
      {"<!-- tarnwick:event\n", RecordKind::kEvent},
      {"   <!-- tarnwick:event extra words\n", RecordKind::kEvent},
      {"<!-- tarnwick:reference", RecordKind::kReference},
      {"\t<!-- tarnwick:attachment -->\n", RecordKind::kAttachment},
      {"<!-- /tarnwick:event -->\n", RecordKind::kEvent, MarkerLine::kClosing},
      {"  <!-- /tarnwick:attachment -->  ", RecordKind::kAttachment, MarkerLine::kClosing},
      {"<!-- /tarnwick:reference --> trailing\n", std::nullopt},
      {"text <!-- tarnwick:event\n", std::nullopt},
      {"<!--tarnwick:event\n", std::nullopt},
      {"<!-- tarnwick:item=ck_1 -->\n", std::nullopt},
      {"-->\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<MarkerLine> marker = marker_line(c.line);
    // This must be an ASSERT: it ends the test on a mismatch, so the expected kind is not
    // dereferenced below when it is empty.
    ASSERT_EQ(marker.has_value(), c.kind.has_value());
    if (!marker) continue;
    EXPECT_EQ(marker->kind, *c.kind);
    EXPECT_EQ(marker->role, c.role);
  }
}

// An empty item means that the line must be rejected as a checklist line.
struct ChecklistCase {
  std::string line;
  std::optional<ChecklistItem> item;
};

// The box needs a blank after it, so "- [ ]" is refused while "- [ ] " is an item with empty text.
// An id that is empty, holds white space or lacks its "-->" is not taken, and the marker then
// stays in the text. When a line has two markers, the first one gives the id.
TEST(ChecklistLineTest, ReadsItemsAndTheirIds) {
  const std::vector<ChecklistCase> cases = {
      {"- [ ] Buy milk <!-- tarnwick:item=ck_0a1b2c3d -->\n", ChecklistItem{"ck_0a1b2c3d", "Buy milk", false}},
      {"- [X] Done", ChecklistItem{std::nullopt, "Done", true}},
      {"- [x] done\n", ChecklistItem{std::nullopt, "done", true}},
      {"  - [x] indented\n", ChecklistItem{std::nullopt, "indented", true}},
      {"- [ ] \n", ChecklistItem{std::nullopt, "", false}},
      {"- [ ]  two blanks kept  \n", ChecklistItem{std::nullopt, " two blanks kept", false}},
      {"- [ ]\n", std::nullopt},
      {"- [ ]", std::nullopt},
      {"* [ ] star\n", std::nullopt},
      {"- [y] why\n", std::nullopt},
      {"-  [ ] extra blank\n", std::nullopt},
      {"## Checklist\n", std::nullopt},
      {"\n", std::nullopt},
      {"- [ ] a <!-- tarnwick:item= ck_1  -->\n", ChecklistItem{"ck_1", "a", false}},
      {"- [ ] a <!-- tarnwick:item=two words -->\n",
       ChecklistItem{std::nullopt, "a <!-- tarnwick:item=two words -->", false}},
      {"- [ ] a <!-- tarnwick:item= -->\n", ChecklistItem{std::nullopt, "a <!-- tarnwick:item= -->", false}},
      {"- [ ] a <!-- tarnwick:item=ck_1\n", ChecklistItem{std::nullopt, "a <!-- tarnwick:item=ck_1", false}},
      {"- [ ] a<!-- tarnwick:item=ck_1--> tail\n", ChecklistItem{"ck_1", "a", false}},
      {"- [ ] <!-- tarnwick:item=ck_1 -->\n", ChecklistItem{"ck_1", "", false}},
      {"- [ ] a <!-- tarnwick:item=ck_1 --> <!-- tarnwick:item=ck_2 -->\n", ChecklistItem{"ck_1", "a", false}},
  };
  for (const ChecklistCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_checklist_line(c.line), c.item);
  }
}

TEST(ChecklistLineTest, CollectsEveryLineOfAChunk) {
  // The reader looks at each line on its own and knows nothing of fences, so the fenced item
  // counts as well. The heading, the prose and the fence lines are skipped, and the last item is
  // read without a line feed.
  Chunk chunk{"## Checklist\n- [ ] a\nprose\n```\n- [x] fenced\n```\n- [ ] b", 3, ChunkKind::kChecklist};
  std::vector<ChecklistItem> items;
  collect_checklist(chunk, items);
  EXPECT_THAT(items, ElementsAre(ChecklistItem{std::nullopt, "a", false}, ChecklistItem{std::nullopt, "fenced", true},
                                 ChecklistItem{std::nullopt, "b", false}));
}

TEST(ReservedHeadingsTest, ListsTheFourInOrder) {
  // The order matters here, since ElementsAre compares position by position.
  EXPECT_THAT(reserved_headings(),
              ElementsAre("## Checklist", "## Attachments", "## Ticket References", "## Activity"));
  EXPECT_EQ(heading_of(ChunkKind::kDescription), "");
}

}  // namespace
}  // namespace tarnwick::core::ticket
