/*
 * Tests TicketDocument::parse in two ways. A folder of sample tickets is parsed and compared with
 * stored JSON outcomes, and each sample that parses must also rebuild to its exact bytes from the
 * parts the document keeps. The remaining tests build small tickets in code, mostly through
 * ticket_text and event, and pin single rules: when history counts as incomplete, how activity is
 * ordered, which fault is reported, and where an unclosed record stands. Expected line numbers
 * depend on the fixed front matter ticket_text writes, so a line added there shifts them.
 */
#include "core/ticket/document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The file as the document holds it: every part in order.
std::string reassembled(const TicketDocument& document) {
  // The parts are joined with nothing between them, since each one carries its own line feeds. A
  // byte that the parse dropped or moved therefore shows as a difference from the input.
  std::string out = document.opening_delimiter;
  out += document.front_matter.render();
  out += document.closing_delimiter;
  for (const Chunk& chunk : document.chunks) out += chunk.text;
  return out;
}

// What a parse gives, as the golden files hold it.
support::OrderedJson outcome_json(const error::Checked<TicketDocument>& parsed) {
  support::OrderedJson out = support::OrderedJson::object();
  // A failed parse holds no document to read, so the diagnostic is the whole outcome and the
  // function must leave before parsed-> is used.
  if (!parsed.ok()) {
    out["diagnostic"] = parsed.diagnostic().to_json();
    return out;
  }
  out["ticket"] = to_json(parsed->ticket);
  // The key is written only when a record is open, so the golden files of other tickets have no
  // such entry rather than a null.
  if (parsed->unclosed_record) out["unclosedRecordLine"] = parsed->unclosed_record->line;
  return out;
}

// Equals the key that ticket_text writes. Corpus files are parsed against it too, so one with a
// different key can only have a diagnostic as its golden outcome.
constexpr std::string_view kDirectory = "TW-7k";

// Every file of the corpus parses to the model or the single diagnostic its
// golden file holds. TARNWICK_UPDATE_GOLDEN=1 rewrites the golden files; read
// the difference before committing it.
TEST(TicketCorpusTest, ParsesToTheGoldenOutcome) {
  const std::filesystem::path folder = tarnwick::testing::source_path("tests/testdata/tickets");
  // Only the variable's presence counts: TARNWICK_UPDATE_GOLDEN=0 also rewrites the files.
  const bool update = std::getenv("TARNWICK_UPDATE_GOLDEN") != nullptr;
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The golden .json files lie in the same folder as the tickets and must not be parsed as
    // tickets.
    if (entry.path().extension() != ".md") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = tarnwick::testing::read_file(entry.path());
    error::Checked<TicketDocument> parsed = TicketDocument::parse(text, kDirectory);
    if (parsed.ok()) {
      // This check runs in update mode as well, so rewriting the golden files cannot hide a parse
      // that loses bytes. It does not stop the test, and the golden comparison below still runs
      // for the same file.
      EXPECT_EQ(reassembled(*parsed), text);
    }
    const std::string actual = support::dump_json(outcome_json(parsed), 2) + "\n";
    std::filesystem::path golden = entry.path();
    // The golden file differs from its ticket in the extension alone: a.md is compared with
    // a.json.
    golden.replace_extension(".json");
    if (update) {
      tarnwick::testing::write_file(golden, actual);
      continue;
    }
    // A missing golden file ends the whole test here, leaving later tickets unvisited, whereas a
    // differing one is reported and the loop goes on.
    ASSERT_TRUE(std::filesystem::exists(golden)) << "no golden file " << golden;
    EXPECT_EQ(actual, tarnwick::testing::read_file(golden));
  }
  // Without this, a folder holding no .md file would pass with nothing compared.
  EXPECT_GT(seen, 0u);
}

// A ticket with the given front matter lines and body.
std::string ticket_text(std::string_view extra_front_matter, std::string_view body,
                        std::string_view updated_at = "2026-07-29T09:00:00Z") {
  return "---\n"
         "format: tarnwick.ticket/v1\n"
         "id: 1\n"
         "key: TW-7k\n"
         "title: T\n"
         "status: todo\n"
         "priority: p2\n"
         "created_at: 2026-07-29T00:00:00Z\n"
         "updated_at: " +
         std::string(updated_at) + "\n" + std::string(extra_front_matter) + "---\n" + std::string(body);
}

// Gives one complete comment record that ends in a line feed, so several can be joined with + and
// each marker still stands on its own line. An empty id gives a record that does not read, which
// one history case relies on.
std::string event(std::string_view id, std::string_view occurred_at) {
  return "<!-- tarnwick:event\nid: " + std::string(id) + "\nkind: comment\noccurred_at: " + std::string(occurred_at) +
         "\nactor:\n  type: human\n-->\n### You commented\n<!-- /tarnwick:event -->\n";
}

TEST(TicketDocumentTest, HistoryIsIncompleteWhenTheFileChangedAfterItsLastEvent) {
  struct Case {
    std::string name;
    std::string updated_at;
    std::string activity;
    bool incomplete;
  };
  // The cases show that updated_at is compared with the latest event as an instant and not as
  // text: +00:00 equals Z, and a single nanosecond more is enough to make history incomplete. The
  // latest event is found by time rather than by place in the file, and a record that does not
  // read counts as no event.
  const std::vector<Case> cases = {
      {"no events", "2026-07-29T09:00:00Z", "", true},
      {"same instant, other offset form", "2026-07-29T09:00:00+00:00", event("evt_1", "2026-07-29T09:00:00Z"), false},
      {"one second later", "2026-07-29T09:00:01Z", event("evt_1", "2026-07-29T09:00:00Z"), true},
      {"one nanosecond later", "2026-07-29T09:00:00.000000001Z", event("evt_1", "2026-07-29T09:00:00Z"), true},
      {"earlier than the event", "2026-07-29T08:00:00Z", event("evt_1", "2026-07-29T09:00:00Z"), false},
      {"latest event written first", "2026-07-29T09:00:00Z",
       event("evt_2", "2026-07-29T09:00:00.000Z") + event("evt_1", "2026-07-29T08:00:00Z"), false},
      {"only event does not read", "2026-07-29T09:00:00Z", event("", "2026-07-29T09:00:00Z"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error::Checked<TicketDocument> parsed =
        TicketDocument::parse(ticket_text("", "## Activity\n" + c.activity, c.updated_at), kDirectory);
    ASSERT_TRUE(parsed.ok()) << parsed.diagnostic();
    EXPECT_EQ(parsed->ticket.history_incomplete, c.incomplete);
  }
}

// The file order is evt_b, evt_a, evt_0 across two sections. The 08:00 event comes first, and the
// two at 09:00 are then ordered by id, so evt_a precedes evt_b although it was written later.
TEST(TicketDocumentTest, MergesActivitySectionsInActivityOrder) {
  error::Checked<TicketDocument> parsed = TicketDocument::parse(
      ticket_text("", "## Activity\n" + event("evt_b", "2026-07-29T09:00:00Z") + "## Checklist\n## Activity\n" +
                          event("evt_a", "2026-07-29T09:00:00Z") + event("evt_0", "2026-07-29T08:00:00Z")),
      kDirectory);
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic();
  std::vector<std::string> ids;
  for (const ActivityEvent& e : parsed->ticket.activity) ids.push_back(e.id);
  EXPECT_THAT(ids, ElementsAre("evt_0", "evt_a", "evt_b"));
}

TEST(TicketDocumentTest, ReadsEveryLineEndingButCrlf) {
  // A carriage return without a line feed is ordinary text.
  error::Checked<TicketDocument> parsed = TicketDocument::parse(ticket_text("", "one\rtwo\n"), kDirectory);
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic();
  // The description comes without the body's final line feed, while the carriage return inside it
  // stays.
  EXPECT_EQ(parsed->ticket.description, "one\rtwo");
}

TEST(TicketDocumentTest, FirstFailingStepDecides) {
  struct Case {
    std::string name;
    std::string text;
    std::string directory;
    Diagnostic diagnostic;
  };
  // Each text is built so that the expected line can be counted: 10 is the first extra line after
  // ticket_text's fixed nine, 4 is the key, 5 the title and 2 the format. Where parse_failed gets
  // no line, the diagnostic must carry none.
  const std::vector<Case> cases = {
      // The body's CR LF is found before the missing closing delimiter.
      {"crlf before everything", "---\nformat: x\r\n", "TW-7k",
       Diagnostic::parse_failed("ticket.md uses CRLF line endings; Tarnwick v0 reads LF files. Convert the line "
                                "endings and the ticket parses again.")},
      {"three dashes without line feed", "---", "TW-7k",
       Diagnostic::parse_failed("ticket.md must begin with a --- frontmatter delimiter", 1)},
      {"empty file", "", "TW-7k", Diagnostic::parse_failed("ticket.md must begin with a --- frontmatter delimiter", 1)},
      {"empty front matter", "---\n---\n", "TW-7k",
       Diagnostic::parse_failed("Ticket frontmatter is invalid: invalid type: unit value, expected struct "
                                "FrontmatterFields",
                                2)},
      {"key checked against the folder", ticket_text("", ""), "TW-7",
       Diagnostic::parse_failed("Ticket key TW-7k does not match its directory TW-7. A ticket's key and path never "
                                "change after creation.",
                                4)},
      {"subset line counted in the file", ticket_text("a: &x 1\n", ""), "TW-7k",
       Diagnostic::parse_failed("Frontmatter uses YAML outside the constrained subset: a YAML anchor", 10)},
      {"label empty", ticket_text("labels: ['']\n", ""), "TW-7k",
       Diagnostic::parse_failed("labels hold project label slugs without whitespace; found \"\"", 10)},
      {"label with a tab escape", ticket_text("labels: [\"a\\tb\"]\n", ""), "TW-7k",
       Diagnostic::parse_failed("labels hold project label slugs without whitespace; found \"a\\tb\"", 10)},
      {"archive time checked after the others", ticket_text("archived_at: soon\n", ""), "TW-7k",
       Diagnostic::parse_failed("archived_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found "
                                "soon",
                                10)},
      {"title of blanks",
       "---\nformat: tarnwick.ticket/v1\nid: 1\nkey: TW-7k\ntitle: ' '\nstatus: todo\npriority: "
       "p2\ncreated_at: 2026-07-29T00:00:00Z\nupdated_at: 2026-07-29T00:00:00Z\n---\n",
       "TW-7k", Diagnostic::parse_failed("title must not be empty", 5)},
      {"bare format family",
       "---\nformat: tarnwick.ticket/v\nid: 1\nkey: TW-7k\ntitle: t\nstatus: todo\npriority: "
       "p2\ncreated_at: 2026-07-29T00:00:00Z\nupdated_at: 2026-07-29T00:00:00Z\n---\n",
       "TW-7k",
       Diagnostic{ErrorCode::kUnsupportedVersion,
                  "TW-7k declares tarnwick.ticket/v. This build reads tarnwick.ticket/v1, so the ticket is shown "
                  "read-only instead of being migrated.",
                  2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error::Checked<TicketDocument> parsed = TicketDocument::parse(c.text, c.directory);
    ASSERT_FALSE(parsed.ok());
    // The whole diagnostic is compared, so its code, message and line must all agree.
    EXPECT_EQ(parsed.diagnostic(), c.diagnostic);
  }
}

// A record left open under the wrong heading swallows the sections after it.
// No record reader sees it (its section holds no records of its kind), so
// the document itself must say where it stands for edits to refuse to add a
// second "## Activity" inside it.
TEST(TicketDocumentTest, KnowsWhereAnUnclosedRecordStands) {
  error::Checked<TicketDocument> parsed = TicketDocument::parse(
      ticket_text("", "## Checklist\n<!-- tarnwick:event\nid: evt_1\n-->\n## Activity\nA note.\n"), kDirectory);
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic();
  EXPECT_EQ(parsed->unclosed_record, (UnclosedRecord{RecordKind::kEvent, 12}));
  // A single chunk shows that the later Activity heading was taken as text of the open record and
  // started no section.
  EXPECT_EQ(parsed->chunks.size(), 1u);
  EXPECT_THAT(parsed->ticket.activity, IsEmpty());
  EXPECT_THAT(parsed->ticket.record_diagnostics,
              ElementsAre(Diagnostic::parse_failed("An activity record appears outside its ## Activity section", 12)));

  // The counterpart: a record with its closing marker leaves unclosed_record empty.
  error::Checked<TicketDocument> closed =
      TicketDocument::parse(ticket_text("", "## Activity\n" + event("evt_2", "2026-07-29T09:00:00Z")), kDirectory);
  ASSERT_TRUE(closed.ok()) << closed.diagnostic();
  EXPECT_FALSE(closed->unclosed_record.has_value());
}

// The version v10 begins with the supported v1, so a reader that compared only the prefix would
// accept this ticket.
TEST(TicketDocumentTest, NewerFormatIsNotRecoverable) {
  error::Checked<TicketDocument> parsed = TicketDocument::parse(
      "---\nformat: tarnwick.ticket/v10\nid: 1\nkey: TW-7k\ntitle: t\nstatus: todo\npriority: p2\n"
      "created_at: 2026-07-29T00:00:00Z\nupdated_at: 2026-07-29T00:00:00Z\n---\n",
      kDirectory);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.diagnostic().code, ErrorCode::kUnsupportedVersion);
  EXPECT_FALSE(parsed.diagnostic().to_app_error().recoverable());
}

}  // namespace
}  // namespace tarnwick::core::ticket
