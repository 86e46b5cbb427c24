/*
 * Checks the JSON text of whole tickets and the model's two text lookups. The JSON tests compare
 * the complete dumped string, so a member that is added, lost, renamed or moved fails them; one
 * ticket has its optional members unset and the other has them set. The remaining tests run tables
 * of inputs, empty text included, through EventKind::from_text and Reference::name.
 */
#include "core/ticket/ticket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarnwick::core::ticket {
namespace {

// The expected text has no assignee, rank, type, due, start, estimate or archivedAt, but it does
// have "description":"", because description is a plain string and not an optional one.
TEST(TicketJsonTest, BareTicketLeavesOptionalKeysOutAndWritesEmptyLists) {
  Ticket ticket;
  ticket.id = "5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11";
  ticket.key = "TW-1a";
  ticket.title = "Fix login";
  ticket.status = Status::kTodo;
  ticket.priority = Priority::kP2;
  ticket.created_at = "2026-07-29T00:00:00Z";
  ticket.updated_at = "2026-07-29T00:00:00Z";
  // Set against its default of false, so the true in the expected text can only come from the
  // ticket.
  ticket.history_incomplete = true;
  EXPECT_EQ(support::dump_json(to_json(ticket)),
            R"({"id":"5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11","key":"TW-1a","title":"Fix login","status":"todo",)"
            R"("priority":"p2","labels":[],"createdAt":"2026-07-29T00:00:00Z","updatedAt":"2026-07-29T00:00:00Z",)"
            R"("description":"","checklist":[],"attachments":[],"references":[],"activity":[],)"
            R"("historyIncomplete":true,"unknownKeys":[],"recordDiagnostics":[]})");
}

// The short values differ from one another ("c", "u", "a", "d"), so two members written under each
// other's keys would show up in the comparison.
TEST(TicketJsonTest, FullTicketWritesEveryMemberInOrder) {
  Ticket ticket;
  ticket.id = "i";
  ticket.key = "TW-2";
  ticket.title = "t";
  ticket.status = Status::kDone;
  ticket.priority = Priority::kUrgent;
  ticket.assignee = "sam";
  ticket.labels = {"ui", "bug"};
  ticket.rank = "a0";
  ticket.type = "feature";
  ticket.due = "2026-09-28";
  ticket.start = "2026-09-01";
  ticket.estimate = "M";
  ticket.created_at = "c";
  ticket.updated_at = "u";
  ticket.archived_at = "a";
  ticket.description = "d";
  // The braces fill members by position: id, text, checked. The second item has no id, so its JSON
  // object begins with text.
  ticket.checklist = {{"ck_0a1b2c3d", "Buy milk", false}, {std::nullopt, "Done", true}};
  // Also by position. Five of the members before added_by are strings, so reordering them in the
  // struct would still compile and put these values under other keys; the expected text would then
  // no longer match.
  ticket.attachments = {{"att_1", "attachments/a.png", "a.png", "image/png", 12, "t0", Actor::local()}};
  // The agent is made without its second argument, and the expected addedBy has only type and id.
  ticket.references = {{"ref_1", "docs/plan.md", "t1", Actor::agent("x", std::nullopt)}};
  // The first event has an edit time and the second has none, so editedAt appears once. The "due"
  // change has no old value and is written with field and to only. "Poke" is not one of the known
  // words and must be written unchanged.
  ticket.activity = {{"evt_1",
                      EventKind::kUpdate,
                      "t2",
                      "t3",
                      Actor::unknown(),
                      {{"status", "todo", "done"}, {"due", std::nullopt, "2026-09-28"}},
                      "### Unknown actor updated this ticket"},
                     {"evt_2", EventKind::other("Poke"), "t4", std::nullopt, Actor::local(), {}, "b"}};
  ticket.unknown_keys = {"owner"};
  // The 9 must come out as the diagnostic's "line", after its code and message.
  ticket.record_diagnostics = {Diagnostic::parse_failed("bad", 9)};
  EXPECT_EQ(
      support::dump_json(to_json(ticket)),
      R"({"id":"i","key":"TW-2","title":"t","status":"done","priority":"urgent","assignee":"sam",)"
      R"("labels":["ui","bug"],"rank":"a0","type":"feature","due":"2026-09-28","start":"2026-09-01","estimate":"M",)"
      R"("createdAt":"c","updatedAt":"u","archivedAt":"a","description":"d",)"
      R"("checklist":[{"id":"ck_0a1b2c3d","text":"Buy milk","checked":false},{"text":"Done","checked":true}],)"
      R"("attachments":[{"id":"att_1","file":"attachments/a.png","name":"a.png","mediaType":"image/png","size":12,)"
      R"("addedAt":"t0","addedBy":{"type":"human","id":"local"}}],)"
      R"("references":[{"id":"ref_1","path":"docs/plan.md","addedAt":"t1","addedBy":{"type":"agent","id":"x"}}],)"
      R"("activity":[{"id":"evt_1","kind":"update","occurredAt":"t2","editedAt":"t3","actor":{"type":"unknown"},)"
      R"("changes":[{"field":"status","from":"todo","to":"done"},{"field":"due","to":"2026-09-28"}],)"
      R"("body":"### Unknown actor updated this ticket"},)"
      R"({"id":"evt_2","kind":"Poke","occurredAt":"t4","actor":{"type":"human","id":"local"},"changes":[],"body":"b"}],)"
      R"("historyIncomplete":false,"unknownKeys":["owner"],)"
      R"("recordDiagnostics":[{"code":"parse_failed","message":"bad","line":9}]})");
}

// Each text goes through from_text and back through text(). "Comment" differs from a known word
// only in its capital, so it must become kOther and keep that capital.
TEST(TicketModelTest, EventKindsMapExactly) {
  struct Case {
    std::string text;
    EventKind::Value value;
  };
  for (const Case& c : std::vector<Case>{{"create", EventKind::kCreate},
                                         {"update", EventKind::kUpdate},
                                         {"comment", EventKind::kComment},
                                         {"external_change", EventKind::kExternalChange},
                                         {"Comment", EventKind::kOther},
                                         {"", EventKind::kOther}}) {
    EventKind kind = EventKind::from_text(c.text);
    EXPECT_EQ(kind.value(), c.value) << c.text;
    EXPECT_EQ(kind.text(), c.text);
  }
}

// "docs//" shows that all trailing slashes go before the last separator is looked for; dropping
// just one would leave "docs/" and give an empty name.
TEST(TicketModelTest, ReferenceNameIsTheLastPathSegment) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"docs/specs/plan.md", "plan.md"},
                                                                  {"docs/specs/", "specs"},
                                                                  {"plan.md", "plan.md"},
                                                                  {"docs//", "docs"},
                                                                  {"///", ""},
                                                                  {"", ""}};
  for (const auto& [path, name] : cases) {
    Reference reference{"ref_1", path, "t", Actor::local()};
    EXPECT_EQ(reference.name(), name) << path;
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
