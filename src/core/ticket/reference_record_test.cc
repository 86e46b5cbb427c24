// Reference records: the path rule, link escaping, reading with every
// refusal, and the exact text written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ticket/records.h"

namespace tarnwick::core::ticket {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A `..` is refused when it stands as a whole path segment, so `docs/..plan/a.md` passes while
// `docs/..` fails. Trimming comes first and takes Unicode blanks too: the refusal of `
// docs/../x.md ` quotes it without its outer blanks.
TEST(StoredReferencePathTest, TrimsAndRefusesPathsThatNameNoFileInsideTheProject) {
  struct Case {
    std::string path;
    // Holds the path as stored when `ok` is true, and the full refusal message otherwise.
    std::string stored_or_refusal;
    bool ok;
  };
  // Trailing slashes are kept as given, so `docs//` is stored unchanged, yet `/`, `./` and
  // `docs/.` are refused because no segment but dots is left to name a file. Control characters
  // cover DEL (`\x7f`) and the two-byte U+0085 as well as a line feed.
  const std::vector<Case> cases = {
      {"docs/plan.md", "docs/plan.md", true},
      {" \t docs/plan.md \xe2\x80\x83", "docs/plan.md", true},
      {"/Users/ada/notes/plan.md", "/Users/ada/notes/plan.md", true},
      {"docs/..plan/a.md", "docs/..plan/a.md", true},
      {"docs/plan.md/", "docs/plan.md/", true},
      {"my docs/plan (v2).md", "my docs/plan (v2).md", true},
      {"", "A reference needs a path", false},
      {" \n ", "A reference needs a path", false},
      {"docs/pl\nan.md", "A reference path is a single line with no control characters", false},
      {"docs/\x7fplan.md", "A reference path is a single line with no control characters", false},
      {"docs/\xc2\x85plan.md", "A reference path is a single line with no control characters", false},
      {"docs\\plan.md", "A reference path uses forward slashes", false},
      {"../secrets.md", "A reference path may not contain `..`; found ../secrets.md", false},
      {" docs/../x.md ", "A reference path may not contain `..`; found docs/../x.md", false},
      {"docs/..", "A reference path may not contain `..`; found docs/..", false},
      {"/", "A reference names a file; found /", false},
      {"docs/.", "A reference names a file; found docs/.", false},
      {"./", "A reference names a file; found ./", false},
      {"docs//", "docs//", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    error::Checked<std::string> stored = stored_reference_path(c.path);
    // Stops the test on a mismatch, since the branches below read the value or the diagnostic, and
    // each exists in just one of the two outcomes.
    ASSERT_EQ(stored.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*stored, c.stored_or_refusal);
    } else {
      // Compares the whole diagnostic, so a line number attached to the refusal would fail here
      // too.
      EXPECT_EQ(stored.diagnostic(), Diagnostic::parse_failed(c.stored_or_refusal));
    }
  }
}

// Link text gets a backslash before square brackets and backslashes; parentheses and angle
// brackets stay bare there.
TEST(LinkEscapingTest, EscapesTextAndWrapsDestinationsThatNeedIt) {
  EXPECT_EQ(link_text("plan [draft] \\ v2.md"), "plan \\[draft\\] \\\\ v2.md");
  EXPECT_EQ(link_text("(plain) <text>"), "(plain) <text>");

  // Blanks, parentheses, angle brackets, backslashes, control characters and an empty destination
  // call for the `<...>` form. Inside it the angle brackets are escaped but a backslash is left
  // single, so `a\b.md` becomes `<a\b.md>`. Accented letters alone need no wrapping. The no-break
  // space literals are split in two because a following `b` would be read as another digit of the
  // hex escape.
  const std::vector<std::pair<std::string, std::string>> destinations = {
      {"../../../docs/plan.md", "../../../docs/plan.md"},
      {"", "<>"},
      {"a b.md", "<a b.md>"},
      {"a\xc2\xa0"
       "b.md",
       "<a\xc2\xa0"
       "b.md>"},
      {"plan(v2).md", "<plan(v2).md>"},
      {"a<b>.md", "<a\\<b\\>.md>"},
      {"a\\b.md", "<a\\b.md>"},
      {"a\x01.md", "<a\x01.md>"},
      {"a\xc2\x9f.md", "<a\xc2\x9f.md>"},
      {"\xc3\xa9t\xc3\xa9.md", "\xc3\xa9t\xc3\xa9.md"},
  };
  for (const auto& [text, destination] : destinations) EXPECT_EQ(link_destination(text), destination) << text;
}

constexpr uint32_t kReferencesLine = 12;

struct ReferencesSeen {
  std::vector<Reference> references;
  std::vector<Diagnostic> diagnostics;
};

// Gathers both output lists of one call, so a test can check that a refused record adds a
// diagnostic and no reference.
ReferencesSeen collect_reference_rows(std::string_view section) {
  ReferencesSeen out;
  collect_references(section, kReferencesLine, out.references, out.diagnostics);
  return out;
}

// `header` must end with a line feed or be empty, because the closing `-->` is appended directly
// after it. The link in the body stays the same whatever path the header gives.
std::string references_section_with(std::string_view header) {
  return "## Ticket References\n\n<!-- tarnwick:reference\n" + std::string(header) +
         "-->\n[plan.md](../../../docs/plan.md)\n<!-- /tarnwick:reference -->\n";
}

TEST(CollectReferencesTest, ReadsARecordWithItsPathTrimmed) {
  // The quoted path keeps its blanks through YAML, so the trimming seen here is done by the record
  // reader. The unknown `note` key is accepted without a diagnostic, and an actor without a name
  // reads as `nullopt`.
  ReferencesSeen got = collect_reference_rows(references_section_with(
      "id: ref_1\npath: \"  docs/plan.md \"\nadded_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: agent\n  id: codex\n"
      "note: kept in the file\n"));
  EXPECT_THAT(got.diagnostics, IsEmpty());
  EXPECT_THAT(got.references, ElementsAre(Reference{"ref_1", "docs/plan.md", "2026-07-29T09:00:00Z",
                                                    Actor::agent("codex", std::nullopt)}));
}

TEST(CollectReferencesTest, RefusesABadHeaderWithItsReason) {
  // Valid closing fields, appended to rows that test another field, so that the one fault in the
  // row decides the reason.
  const std::string tail = "added_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: human\n";
  // A field that is absent and one that is present but blank give different reasons: `missing
  // field` against `must not be empty`. The path rows show that the refusals of the path rule come
  // through with their wording unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"id: a\n  id: b\n\tpath: x\n",
       "Frontmatter uses YAML outside the constrained subset: a tab character is used for structure"},
      {"", "invalid type: unit value, expected struct ReferenceHeader"},
      {"- ref_1\n", "invalid type: sequence, expected struct ReferenceHeader"},
      {"id: ref_1\npath: docs/a.md\nadded_at: 2026-07-29T09:00:00Z\nadded_by: me\n",
       "invalid type: string \"me\", expected struct ActorHeader"},
      {"path: docs/a.md\n" + tail, "missing field `id`"},
      {"id: ref_1\n" + tail, "missing field `path`"},
      {"id: ref_1\npath: docs/a.md\nadded_by:\n  type: human\n", "missing field `added_at`"},
      {"id: ref_1\npath: docs/a.md\nadded_at: 2026-07-29T09:00:00Z\n", "missing field `added_by`"},
      {"id: \"  \"\npath: docs/a.md\n" + tail, "id must not be empty"},
      {"id: ref_1\npath: docs/a.md\nadded_at: 2026-07-29 09:00\nadded_by:\n  type: human\n",
       "added_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found 2026-07-29 09:00"},
      {"id: ref_1\npath: ../up.md\n" + tail, "A reference path may not contain `..`; found ../up.md"},
      {"id: ref_1\npath: \"\"\n" + tail, "A reference needs a path"},
      {"id: ref_1\npath: docs/a.md\nadded_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: bot\n",
       "actor type must be one of human, agent, unknown; found bot"},
  };
  for (const auto& [header, reason] : cases) {
    SCOPED_TRACE(header);
    ReferencesSeen got = collect_reference_rows(references_section_with(header));
    EXPECT_THAT(got.references, IsEmpty());
    // The reported line is the first one after the opening marker: heading 12, blank 13, marker
    // 14, header 15. It stays there even when the fault is further down, as with the tab on the
    // header's third line.
    EXPECT_THAT(got.diagnostics,
                ElementsAre(Diagnostic::parse_failed("A reference record is invalid: " + reason, kReferencesLine + 3)));
  }
}

TEST(CollectReferencesTest, IgnoresAHandEditedBodyAndReportsAnUnfinishedRecord) {
  // The first record's link disagrees with its `path`, and the header wins. The second repeats the
  // id `ref_1` but has no closing marker, so it is reported and the first record is still kept.
  const std::string section =
      "## Ticket References\n"
      "<!-- tarnwick:reference\nid: ref_1\npath: a.md\nadded_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: human\n"
      "-->\n[another](link)\nand more words\n<!-- /tarnwick:reference -->\n"
      "<!-- tarnwick:reference\nid: ref_1\npath: b.md\nadded_at: 2026-07-29T09:00:00Z\nadded_by:\n  type: human\n"
      "-->\n[b.md](../../../b.md)\n";
  ReferencesSeen got = collect_reference_rows(section);
  ASSERT_EQ(got.references.size(), 1u);
  EXPECT_EQ(got.references[0].path, "a.md");
  EXPECT_THAT(got.diagnostics, ElementsAre(Diagnostic::parse_failed(
                                   "A reference record is missing its closing <!-- /tarnwick:reference --> marker",
                                   kReferencesLine + 11)));
}

TEST(RenderReferenceTest, WritesTheRecordWithALinkFromTheTicketFolder) {
  EXPECT_EQ(render_reference({"ref_0a1b2c3d", "docs/plan.md", "2026-07-29T09:00:00.000Z", Actor::human("local")}),
            "<!-- tarnwick:reference\n"
            "id: ref_0a1b2c3d\n"
            "path: docs/plan.md\n"
            "added_at: 2026-07-29T09:00:00.000Z\n"
            "added_by:\n"
            "  type: human\n"
            "  id: local\n"
            "-->\n"
            "[plan.md](../../../docs/plan.md)\n"
            "<!-- /tarnwick:reference -->\n");

  // A relative path gets `../../../` in front, while an absolute one is linked as it stands. The
  // label is the last named segment, so `docs/specs//` is labelled `specs` though its destination
  // keeps both slashes.
  const std::vector<std::pair<std::string, std::string>> links = {
      {"/Users/ada/plan.md", "[plan.md](/Users/ada/plan.md)"},
      {"docs/specs/", "[specs](../../../docs/specs/)"},
      {"docs/specs//", "[specs](../../../docs/specs//)"},
      {"my docs/plan [v2].md", "[plan \\[v2\\].md](<../../../my docs/plan [v2].md>)"},
      {"plan.md", "[plan.md](../../../plan.md)"},
  };
  for (const auto& [path, link] : links) {
    const std::string record = render_reference({"ref_1", path, "2026-07-29T09:00:00.000Z", Actor::unknown()});
    // Searching with the markers on both sides proves that the link is the entire body of the
    // record.
    EXPECT_NE(record.find("\n-->\n" + link + "\n<!-- /tarnwick:reference -->\n"), std::string::npos) << record;
  }
}

TEST(RenderReferenceTest, ReadsBackAsWritten) {
  // These values would change meaning as plain YAML: `- odd id` looks like a list, `notes:
  // today.md` like a mapping and `true` like a boolean. Empty actor strings must come back as
  // empty strings, and `+00:00` must not be rewritten to `Z`.
  const std::vector<Reference> cases = {
      {"ref_1", "docs/plan.md", "2026-07-29T09:00:00.000Z", Actor::human("local")},
      {"- odd id", "notes: today.md", "2026-07-29T09:00:00Z", Actor::agent("1:30", "true")},
      {"ref_2", "/abs/path with spaces/#1.md", "2026-07-29T09:00:00+00:00", Actor{ActorType::kUnknown, "", ""}},
  };
  for (const Reference& reference : cases) {
    const std::string record = render_reference(reference);
    ReferencesSeen got = collect_reference_rows("## Ticket References\n\n" + record);
    ASSERT_THAT(got.diagnostics, IsEmpty()) << record;
    EXPECT_THAT(got.references, ElementsAre(reference)) << record;
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
