/*
 * Checks new tickets by their exact text and by parsing them again. The example ticket is compared
 * whole, since its ids are fixed; ordinary tickets carry minted ids, so a table of cases looks for
 * substrings and then checks the parsed fields. The last tests go the other way and require that
 * parsed files render back to the bytes they were read from.
 */
#include "core/ticket/render.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/ticket/document.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kRenderedAt = "2026-07-29T10:00:00.000Z";

// Cuts before the closing `---` but keeps the line feed ahead of it. The opening delimiter can't
// match, as no line feed comes before it. Without a match, `npos + 1` wraps to 0 and the result is
// empty.
std::string front_matter_of(std::string_view text) {
  size_t end = text.find("\n---\n");
  return std::string(text.substr(0, end + 1));
}

TEST(RenderExampleTicketTest, WritesTheFixedExample) {
  // One checklist item is enough to keep the whole text fixed, because a second one would get a
  // minted id.
  const std::string text =
      render_example_ticket("TW-1", "An example of the shape you are editing", Status::kTodo, Priority::kP2,
                            "The description is ordinary CommonMark.", {"An example task"}, "2026-07-29T00:00:00Z");
  EXPECT_EQ(text,
            "---\n"
            "format: tarnwick.ticket/v1\n"
            "id: 3f9c1a7d-4e02-4b8c-9a71-5d6e0c2f8b34\n"
            "key: TW-1\n"
            "title: An example of the shape you are editing\n"
            "status: todo\n"
            "priority: p2\n"
            "created_at: 2026-07-29T00:00:00Z\n"
            "updated_at: 2026-07-29T00:00:00Z\n"
            "---\n"
            "\n"
            "The description is ordinary CommonMark.\n"
            "\n"
            "## Checklist\n"
            "\n"
            "- [ ] An example task <!-- tarnwick:item=ck_1b8e4f02 -->\n"
            "\n"
            "## Activity\n"
            "\n"
            "<!-- tarnwick:event\n"
            "id: evt_2c7a90d5\n"
            "kind: create\n"
            "occurred_at: 2026-07-29T00:00:00Z\n"
            "actor:\n"
            "  type: human\n"
            "  id: local\n"
            "-->\n"
            "### You created this ticket\n"
            "<!-- /tarnwick:event -->\n");
  EXPECT_TRUE(TicketDocument::parse(text, "TW-1").ok());
}

// One row of the table. A row sets the fields it is about and the defaults fill the rest; `name`
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct NewTicketCase {
  std::string name;
  std::string title = "Plain title";
  std::vector<std::string> labels;
  TicketProperties properties;
  std::string description;
  std::vector<NewChecklistItem> checklist;
  Actor actor = Actor::local();
  std::vector<std::string> present;  // substrings the text must hold
  std::vector<std::string> absent;   // substrings it must not hold
};

class RenderTicketTest : public ::testing::TestWithParam<NewTicketCase> {};

TEST_P(RenderTicketTest, WritesTheNewTicket) {
  const NewTicketCase& c = GetParam();
  // Passes false for `example`, so ids differ from run to run and the rows must avoid spelling
  // them out in full.
  const std::string text = render_ticket("TW-9", c.title, Status::kBacklog, Priority::kNone, c.labels, c.properties,
                                         c.description, c.checklist, kRenderedAt, c.actor, false);
  for (const std::string& part : c.present) EXPECT_THAT(text, HasSubstr(part));
  for (const std::string& part : c.absent) EXPECT_THAT(text, Not(HasSubstr(part)));
  EXPECT_TRUE(text.ends_with("<!-- /tarnwick:event -->\n"));
  // Line ends are plain line feeds.
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // Whatever the values, the text reads back as the ticket it was made from.
  error::Checked<TicketDocument> parsed = TicketDocument::parse(text, "TW-9");
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic().display() << "\n" << text;
  const Ticket& ticket = parsed->ticket;
  // The title is compared exactly as given, quotes removed by the parser, so a row needs a title
  // that comes back unchanged.
  EXPECT_EQ(ticket.title, c.title);
  EXPECT_EQ(ticket.created_at, kRenderedAt);
  EXPECT_EQ(ticket.updated_at, kRenderedAt);
  // The create event is the whole history of a new ticket.
  ASSERT_EQ(ticket.activity.size(), 1u);
  EXPECT_EQ(ticket.activity[0].kind, EventKind::kCreate);
  EXPECT_EQ(ticket.activity[0].actor, c.actor);
  EXPECT_FALSE(ticket.history_incomplete);
  // Checked with `ASSERT` because the loop below indexes both lists with the same `i`.
  ASSERT_EQ(ticket.checklist.size(), c.checklist.size());
  for (size_t i = 0; i < c.checklist.size(); ++i) {
    EXPECT_EQ(ticket.checklist[i].checked, c.checklist[i].checked);
    // The id must be present before the next line dereferences it.
    ASSERT_TRUE(ticket.checklist[i].id.has_value());
    EXPECT_TRUE(std::regex_match(*ticket.checklist[i].id, std::regex("ck_[0-9a-f]{8}")));
  }
  EXPECT_EQ(parsed->render(), text);
}

// Labels such as `true` and `12` must be quoted, or YAML would read them as a boolean and a
// number. The rows for left-out parts match across the gap: `---\n\n## Activity` proves that a
// blank description leaves nothing behind, not even an extra line. In the two-item row the
// substrings stop at `ck_`, where the minted part begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTicketTest,
    ::testing::Values(
        NewTicketCase{.name = "NoLabels", .present = {"priority: none\ncreated_at: "}, .absent = {"labels"}},
        NewTicketCase{.name = "LabelsTrimmedInOrderAndQuotedWhenNeeded",
                      .labels = {"  bug ", "ui", "true", "12"},
                      .present = {"labels:\n  - bug\n  - ui\n  - \"true\"\n  - \"12\"\ncreated_at:"}},
        NewTicketCase{.name = "PropertiesInTheirOrder",
                      .labels = {"ui"},
                      .properties = {.type = " feature ", .estimate = "M"},
                      .present = {"  - ui\ntype: feature\nestimate: M\ncreated_at:"},
                      .absent = {"due:", "start:"}},
        NewTicketCase{.name = "BlankDescriptionWritesNoBlock",
                      .description = "  \n\n \n",
                      .present = {"---\n\n## Activity\n\n<!-- tarnwick:event\n"}},
        NewTicketCase{.name = "DescriptionKeepsInnerLineFeeds",
                      .description = "\n  First line.\n\nSecond line.  \n",
                      .present = {"---\n\nFirst line.\n\nSecond line.\n\n## Activity\n"}},
        NewTicketCase{.name = "EmptyChecklistWritesNoSection", .absent = {"## Checklist"}},
        NewTicketCase{.name = "TwoItemsSecondChecked",
                      .checklist = {{"  first ", false}, {"second", true}},
                      .present = {"---\n\n## Checklist\n\n- [ ] first <!-- tarnwick:item=ck_",
                                  " -->\n- [x] second <!-- tarnwick:item=ck_", " -->\n\n## Activity\n"}},
        NewTicketCase{.name = "TitleWithColonBlankIsQuoted",
                      .title = "Fix: the login",
                      .present = {"title: \"Fix: the login\"\n"}},
        NewTicketCase{.name = "TitleWithLeadingDashIsQuoted", .title = "-x", .present = {"title: \"-x\"\n"}},
        NewTicketCase{
            .name = "AgentWithNameInHeading",
            .actor = Actor::agent("scout-7", "Scout"),
            .present = {"actor:\n  type: agent\n  id: scout-7\n  name: Scout\n", "### Scout created this ticket\n"}}),
    [](const auto& info) { return info.param.name; });

TEST(NewTicketIdsTest, MintsFreshIdsEachTime) {
  // All inputs, the time included, are the same on both calls, so any difference in the front
  // matter comes from the ticket id.
  auto render = [] {
    return render_ticket("TW-9", "t", Status::kTodo, Priority::kP1, {}, {}, "", {{"a", false}}, kRenderedAt,
                         Actor::local(), false);
  };
  const std::string first = render();
  const std::string second = render();
  EXPECT_NE(front_matter_of(first), front_matter_of(second));
  // The pattern is a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
  // b. The line feed in front ties the match to the start of a line.
  EXPECT_TRUE(std::regex_search(
      first, std::regex("\nid: [0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n")));
  EXPECT_TRUE(std::regex_search(first, std::regex("\nid: evt_[0-9a-f]{8}\n")));
}

// A parsed file is written back byte for byte, whatever its layout.
TEST(DocumentRenderTest, GivesBackEveryCorpusFileUnchanged) {
  // Walks the files on disk, so a new `.md` file in the folder is covered without a change here.
  const std::filesystem::path folder = tarnwick::testing::source_path("tests/testdata/tickets");
  size_t rendered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = tarnwick::testing::read_file(entry.path());
    error::Checked<TicketDocument> parsed = TicketDocument::parse(text, "TW-7k");
    // Files that don't parse under this key are skipped, as there is no document to render.
    if (!parsed.ok()) continue;
    EXPECT_EQ(parsed->render(), text);
    ++rendered;
  }
  // Keeps the test from passing on nothing: at least six files must have parsed and been compared.
  EXPECT_GT(rendered, 5u);
}

TEST(DocumentRenderTest, KeepsAnOddFrontMatterLayout) {
  // Combines what a rewrite from parsed values would lose: a comment, blank lines, keys out of the
  // usual order, single quotes with inner double blanks, a list in brackets, blanks after the
  // closing `---`, and a body without a final line feed.
  const std::string text =
      "---\n"
      "# written by hand\n"
      "updated_at: 2026-07-22T10:15:00Z\n"
      "\n"
      "title:   'Quoted  title'   # trailing comment\n"
      "key: TW-7k\n"
      "labels: [ui,   auth]\n"
      "status: todo\n"
      "id: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\n"
      "priority: p2\n"
      "created_at: 2026-07-20T08:00:00Z\n"
      "format: tarnwick.ticket/v1\n"
      "  \n"
      "---  \n"
      "Body without a final line feed";
  error::Checked<TicketDocument> parsed = TicketDocument::parse(text, "TW-7k");
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic().display();
  // Equality with the input shows that blocks and delimiters keep their source text along with the
  // parsed values.
  EXPECT_EQ(parsed->render(), text);
}

}  // namespace
}  // namespace tarnwick::core::ticket
