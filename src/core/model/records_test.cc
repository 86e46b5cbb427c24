// Every record is compared with its golden file under tests/contract/, member
// order included: the web tests read the same files, so a change here that
// the front end does not expect shows up as a failing comparison.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/activity_summary.h"
#include "core/model/milliseconds.h"
#include "core/model/project_reference.h"
#include "core/model/search_result.h"
#include "core/model/ticket_detail.h"
#include "core/model/ticket_row.h"
#include "core/model/write_result.h"
#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::model {
namespace {

using support::OrderedJson;
using ticket::Actor;
using ticket::Priority;
using ticket::Status;

// Both sides go through the same compact writer, so the comparison sees
// member order, integers against floats (8 against 8.0) and every value.
void expect_contract(const OrderedJson& written, const std::string& name) {
  // The golden file is parsed and written again before the comparison, so its indentation and line
  // breaks do not matter.
  const std::string text = testing::read_file(testing::source_path("tests/contract/" + name));
  // The ordered parser keeps the members as they stand in the file. A parser that sorted them
  // would hide a wrong order in the file or in the written record.
  const std::optional<OrderedJson> golden = support::parse_ordered_json(text);
  // Guards the dereference below. A failed ASSERT leaves only this function, so the calling test
  // goes on with its next record.
  ASSERT_TRUE(golden.has_value()) << name << " is not JSON";
  EXPECT_EQ(support::dump_json(written), support::dump_json(*golden)) << name;
}

// Fills more than a reference takes over: created_at and people have no member there, so they must
// not show up in its JSON.
project::Project sample_project() {
  project::Project project;
  project.id = "0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10";
  project.name = "Tarnwick";
  project.key = "TW";
  project.theme = "indigo";
  project.created_at = "2026-01-01T00:00:00Z";
  // Inserted out of order: the object must come out by slug.
  project.labels["ui"] = {"UI", "blue"};
  project.labels["bug"] = {"Bug", "red"};
  project.properties.type.enabled = true;
  project.properties.type.values["feature"] = {"Feature", "green"};
  project.properties.due.enabled = true;
  project.properties.due.attention_days = 3;
  project.properties.estimate.enabled = true;
  // The sizes are not in alphabetical order, so a list that got sorted on its way to the JSON
  // would fail the comparison.
  project.properties.estimate.values = {"xs", "s", "m", "l", "xl"};
  project.people["ada"] = {"Ada"};
  return project;
}

// Leaves every optional member unset. Other tests build on this row to show what is always
// written, so setting one more member here would also break the count in
// AbsentMembersLeaveNoTrace.
IndexedRow minimal_row() {
  IndexedRow row;
  row.key = "TW-1";
  row.id = "9a0b1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d";
  row.title = "Write the README";
  row.status = Status::kTodo;
  row.priority = Priority::kNone;
  row.created_at = "2026-01-10T08:00:00.000Z";
  row.updated_at = "2026-01-10T08:00:00.000Z";
  row.content_hash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  row.relative_path = ".tarnwick/tickets/TW-1/ticket.md";
  return row;
}

// Sets each member that the minimal row leaves out, so the two golden files together cover both
// outcomes of every such member. The checklist counts differ, 1 checked of 3, so a swap of the two
// would show.
IndexedRow full_row() {
  IndexedRow row;
  row.key = "TW-12k";
  row.id = "5c1e8a3f-7b2d-4e90-a6f4-3d8b1c9e2a75";
  row.title = "Fix the login form";
  row.status = Status::kInProgress;
  row.priority = Priority::kP1;
  row.labels = {"auth", "ui"};
  row.rank = "a0";
  row.type = "bug";
  row.due = "2026-04-01";
  row.start = "2026-03-20";
  row.estimate = "m";
  row.created_at = "2026-03-01T09:00:00.000Z";
  row.updated_at = "2026-03-02T10:30:00.000Z";
  row.archived_at = "2026-03-05T00:00:00Z";
  row.checked_count = 1;
  row.checklist_count = 3;
  row.comment_count = 2;
  row.attachment_count = 1;
  row.last_activity = ActivitySummary{"evt_9f8e7d6c", "comment", "2026-03-02T10:30:00.000Z", Actor::local()};
  row.content_hash = "2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae";
  row.relative_path = ".tarnwick/tickets/TW-12k/ticket.md";
  // The first diagnostic carries a number, the second does not, so the list shows both forms.
  row.record_diagnostics = {Diagnostic::parse_failed("Reference record is missing its path", 41),
                            Diagnostic::parse_failed("Attachment record is not closed")};
  return row;
}

// A ticket that could not be parsed but whose earlier status is known, which makes lastKnownStatus
// appear.
DegradedRow unparsed_row() {
  DegradedRow row;
  row.key = "TW-3a";
  row.content_hash = "fcde2b2edba56bf408601fb721fe9b5c338d10ee429ea04fae5511b68fbf8fb9";
  row.relative_path = ".tarnwick/tickets/TW-3a/ticket.md";
  row.byte_length = 512;
  row.last_known_status = Status::kDone;
  row.diagnostic = Diagnostic::parse_failed("Frontmatter is not closed", 1);
  return row;
}

// The counterpart of the unparsed row: read-only, without a last known status, and with a
// diagnostic that is put together by hand because it needs another error code and carries no
// number.
DegradedRow newer_format_row() {
  DegradedRow row;
  row.key = "TW-4";
  row.content_hash = "486ea46224d1bb4fb680f34f7c9ad96a8f24ec88be73ea8e5a6c65260e9cb8a7";
  row.relative_path = ".tarnwick/tickets/TW-4/ticket.md";
  row.read_only = true;
  row.diagnostic = {ErrorCode::kUnsupportedVersion, "This ticket uses a newer format", std::nullopt};
  return row;
}

TEST(ProjectReferenceTest, MatchesTheContract) {
  // Built through from_project, so the golden file also fixes the values a new reference starts
  // with: not starred, reachable, order 0.
  ProjectReference reference = ProjectReference::from_project(sample_project(), "/home/ada/code/tarnwick");
  expect_contract(to_json(reference), "project_reference.json");

  // Turns each of the user's values away from its default and leaves the labels empty, which must
  // still be written. The order is the largest 32-bit value, 4294967295, which a signed 32-bit
  // integer could not hold.
  ProjectReference empty;
  empty.id = "7e2a9d14-3b6c-4f08-8a5e-2d9c1b7f4e63";
  empty.name = "Empty";
  empty.root_path = "/tmp/empty project";
  empty.key = "EMP";
  empty.theme = "teal";
  empty.starred = true;
  empty.reachable = false;
  empty.order = std::numeric_limits<uint32_t>::max();
  // Switches to the other kind of estimate with an empty value list. The 7.5 hours need a fraction
  // in the JSON, so a conversion to an integer would be noticed.
  empty.properties.estimate.system = project::EstimateSystem::kDuration;
  empty.properties.estimate.values.clear();
  empty.properties.estimate.hours_per_day = 7.5;
  empty.properties.estimate.days_per_week = 4;
  expect_contract(to_json(empty), "project_reference_without_labels.json");
}

TEST(ProjectReferenceTest, FromProjectCopiesTheProjectAndStartsWithTheUsersDefaults) {
  project::Project project = sample_project();
  // A relative path with a ".." and a closing slash, which any clean-up of the path would change.
  const ProjectReference reference = ProjectReference::from_project(project, "./code/../tarnwick/");
  EXPECT_EQ(reference.id, project.id);
  EXPECT_EQ(reference.name, project.name);
  EXPECT_EQ(reference.key, project.key);
  EXPECT_EQ(reference.theme, project.theme);
  EXPECT_EQ(reference.root_path, "./code/../tarnwick/");  // never normalised
  EXPECT_EQ(reference.labels, project.labels);
  EXPECT_EQ(reference.properties, project.properties);
  EXPECT_FALSE(reference.starred);
  EXPECT_TRUE(reference.reachable);
  EXPECT_EQ(reference.order, 0u);
  // A copy: changing the project afterwards leaves the reference alone.
  project.labels.clear();
  EXPECT_EQ(reference.labels.size(), 2u);
}

TEST(ProjectReferenceTest, CompactAndIndentedFormsCarryTheSameMembers) {
  const ProjectReference reference = ProjectReference::from_project(sample_project(), "/p");
  const std::string compact = to_compact_json(reference);
  EXPECT_THAT(compact, ::testing::StartsWith(R"({"id":"0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10","name":"Tarnwick",)"));
  // None of the sample's texts contains a space and the root is "/p", so a space could come only
  // from the writer. A sample value with a space in it would break this check.
  EXPECT_EQ(compact.find(' '), std::string::npos);
  const std::string indented = to_indented_json(reference);
  EXPECT_THAT(indented, ::testing::StartsWith("{\n  \"id\": \"0b6f3c2e-5d41-4a8e-9f27-1c3d5e7a9b10\",\n  \"name\""));
  // The indented text stops at its closing brace; a caller that wants a final line feed has to add
  // it.
  EXPECT_NE(indented.back(), '\n');
  // Reading the indented form back and dumping it compact must give the first text again, which
  // proves equal members, values and order in one step.
  EXPECT_EQ(support::dump_json(*support::parse_ordered_json(indented)), compact);
}

// Each row is wrapped in TicketRow first, so the choice between the indexed and the degraded form
// is tested together with the members.
TEST(TicketRowTest, MatchesTheContract) {
  expect_contract(to_json(TicketRow(full_row())), "ticket_row_indexed.json");
  expect_contract(to_json(TicketRow(minimal_row())), "ticket_row_indexed_minimal.json");
  expect_contract(to_json(TicketRow(unparsed_row())), "ticket_row_degraded.json");
  expect_contract(to_json(TicketRow(newer_format_row())), "ticket_row_degraded_newer_format.json");
}

TEST(TicketRowTest, AbsentMembersLeaveNoTrace) {
  // state and the fourteen members that are always written.
  const OrderedJson minimal = to_json(minimal_row());
  // The exact size catches a new member that is written even when it is unset, which the list of
  // names below could not know about.
  EXPECT_EQ(minimal.size(), 15u);
  for (const char* absent :
       {"rank", "type", "due", "start", "estimate", "archivedAt", "lastActivity", "recordDiagnostics"}) {
    // An unset member must be gone altogether. One written as null would still count as contained
    // and fail here.
    EXPECT_FALSE(minimal.contains(absent)) << absent;
  }
  // This degraded row is chosen because it has no last known status; the unparsed row would write
  // that member.
  const OrderedJson degraded = to_json(newer_format_row());
  for (const char* absent : {"id", "title", "checkedCount", "lastActivity", "lastKnownStatus"}) {
    EXPECT_FALSE(degraded.contains(absent)) << absent;
  }
  EXPECT_TRUE(degraded.contains("diagnostic"));
  // The same member that is missing from the minimal row holds one entry for each diagnostic once
  // there are some.
  EXPECT_EQ(to_json(full_row())["recordDiagnostics"].size(), 2u);
}

TEST(TicketRowTest, KeyOfReadsEitherForm) {
  EXPECT_EQ(key_of(TicketRow(full_row())), "TW-12k");
  EXPECT_EQ(key_of(TicketRow(unparsed_row())), "TW-3a");
}

TEST(ActivitySummaryTest, MatchesTheContract) {
  const ActivitySummary summary{"evt_4a1b2c3d", "external_change", "2026-03-01T09:15:00.250Z",
                                Actor::agent("builder-7", "Builder")};
  expect_contract(to_json(summary), "activity_summary.json");
}

// Covers a ticket that was read and one that was not. The first has a parsed ticket and no
// diagnostic, the second a diagnostic and no ticket.
TEST(TicketDetailTest, MatchesTheContract) {
  TicketDetail detail;
  detail.key = "TW-7c";
  detail.relative_path = ".tarnwick/tickets/TW-7c/ticket.md";
  detail.content_hash = "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c";
  detail.byte_length = 301;
  ticket::Ticket ticket;
  ticket.id = "1f2e3d4c-5b6a-4798-8a7b-6c5d4e3f2a10";
  ticket.key = "TW-7c";
  ticket.title = "Attach the crash log";
  ticket.status = Status::kTodo;
  ticket.priority = Priority::kP2;
  ticket.created_at = "2026-02-03T04:05:06.007Z";
  ticket.updated_at = "2026-02-03T04:05:06.007Z";
  ticket.checklist = {{"ck_0a1b2c3d", "Collect the log", true}};
  detail.ticket = ticket;
  // These are 31 bytes while byte_length says 301. The size describes the whole file and not the
  // text carried here, which is why the truncation flag is set.
  detail.raw = "---\nformat: tarnwick.ticket/v1\n";
  detail.raw_truncated = true;
  // The lists of attachment and reference problems get one entry each, all different, so a list
  // written under another's name does not go unnoticed.
  detail.missing_attachments = {"att_11111111"};
  detail.orphan_attachments = {{"attachments/crash.log", 12, std::nullopt}};
  detail.missing_references = {"ref_22222222"};
  detail.outside_references = {"ref_33333333"};
  detail.unopenable_attachments = {"att_44444444"};
  expect_contract(to_json(detail), "ticket_detail.json");

  TicketDetail degraded;
  degraded.key = "TW-8";
  degraded.relative_path = ".tarnwick/tickets/TW-8/ticket.md";
  degraded.content_hash = "7d865e959b2466918c9863afca942d0fb89d7c9ac0c99bafc3749504ded97730";
  degraded.byte_length = 9;
  degraded.diagnostic = Diagnostic::parse_failed("Ticket file must start with a front matter delimiter", 1);
  // Eight characters and a line feed make the 9 bytes given above, so here the text is complete
  // and raw_truncated keeps its default.
  degraded.raw = "no fence\n";
  expect_contract(to_json(degraded), "ticket_detail_degraded.json");
}

// The same record with and without its last member, the media type, which is optional.
TEST(OrphanAttachmentTest, MatchesTheContract) {
  expect_contract(to_json(OrphanAttachment{"attachments/screenshot.png", 20480, "image/png"}),
                  "orphan_attachment.json");
  expect_contract(to_json(OrphanAttachment{"attachments/notes.bin", 7, std::nullopt}),
                  "orphan_attachment_unrecognised.json");
}

TEST(SearchResultTest, MatchesTheContract) {
  // Mixes an indexed and a degraded row in one list, since a search result holds either form. The
  // second case has an empty list and a time that must stay 0.0.
  expect_contract(to_json(SearchResult{{minimal_row(), newer_format_row()}, 12.5}), "search_result.json");
  expect_contract(to_json(SearchResult{{}, 0.0}), "search_result_instant.json");
}

TEST(WriteResultTest, MatchesTheContract) {
  // The three shapes of a change: both values present, only the first, only the second. An absent
  // value has its own form in the golden file and must not be mixed up with an empty text.
  const std::vector<ticket::FieldChange> changes = {
      {"status", "backlog", "todo"}, {"assignee", "ada", std::nullopt}, {"due", std::nullopt, "2026-05-01"}};
  expect_contract(to_json(WriteResult{minimal_row(), 42, changes}), "write_result.json");
  // A write can also answer with a degraded row. The empty change list and the zero show how the
  // record looks when there is nothing to report.
  expect_contract(to_json(WriteResult{unparsed_row(), 0, {}}), "write_result_without_changes.json");

  IndexedRow row = minimal_row();
  // Kept in step with the one attachment that is returned beside the row.
  row.attachment_count = 1;
  // The actor here has a name but no id, a combination that the other records in these tests do
  // not use.
  const ticket::Attachment attachment{"att_5e6f7a8b",
                                      "attachments/diagram.png",
                                      "diagram.png",
                                      "image/png",
                                      2048,
                                      "2026-03-04T05:06:07.080Z",
                                      Actor::agent(std::nullopt, "Builder")};
  expect_contract(
      to_json(AttachedFile{attachment, WriteResult{row, 7, {{"attachments", std::nullopt, "diagram.png"}}}}),
      "attached_file.json");
}

TEST(MillisecondsTest, AlwaysShowsAFractionAndNullWhenNotFinite) {
  struct Case {
    double value;
    const char* written;
  };
  // A whole number gains ".0", so 3.0 does not turn into 3. A very large one gets an exponent
  // instead, which already marks it as a float. 0.1 has to appear in its shortest form and not
  // with the digits of its binary value.
  const Case cases[] = {
      {0.0, "0.0"},
      {12.5, "12.5"},
      {3.0, "3.0"},
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) {
    const std::string written = support::dump_json(milliseconds_json(c.value));
    EXPECT_EQ(written, c.written) << c.value;
    // The null cases have no number to read back. For the others the text must give exactly the
    // same double again, so the short form may not lose precision.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(support::parse_json(written)->get<double>(), c.value);
    }
  }
}

}  // namespace
}  // namespace tarnwick::core::model
