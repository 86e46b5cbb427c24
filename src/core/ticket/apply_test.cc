/*
 * Checks how an edit is applied to a parsed ticket: what the new text holds, which changes are
 * reported, and which edits are refused with which message. All but the last two tests parse the
 * sample ticket, or a cut or extended copy of it, fill in a TicketEdit, call apply_as with a fixed
 * present instant, and inspect the AppliedEdit or its diagnostic. The large table shares one test
 * body that states the rules common to applied edits, and rows add checks of their own. Further
 * tests cover tickets with an unclosed record or code fence, preservation of untouched bytes, and
 * two helpers called directly. Expected messages are written out or obtained from the value checks
 * themselves.
 */
#include "core/ticket/apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "core/ticket/records.h"
#include "core/ticket/value_checks.h"
#include "testing/matchers.h"

namespace tarnwick::core::ticket {
namespace {

using ::tarnwick::testing::HasDiagnostic;
using ::testing::HasSubstr;
using ::testing::Not;

// The "now" handed to apply_as throughout. It is later than every instant in kTicket, so a
// timestamp that the edit sets can be told from one that was already there, and the restore cases
// can pick instants just before or after it.
constexpr std::string_view kAppliedAt = "2026-07-30T12:00:00.000Z";
// Has to equal updated_at in kTicket: the shared test body compares against it to show that an
// edit touching only comments leaves updated_at alone.
constexpr std::string_view kUpdatedAt = "2026-07-22T10:15:00.000Z";

const std::string kTicket =
    "---\n"
    "format: tarnwick.ticket/v1\n"
    "id: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\n"
    "key: TW-7\n"
    "title: Remember the last user\n"
    "status: todo\n"
    "priority: p2\n"
    "# kept by hand\n"
    "labels:\n"
    "  - ui\n"
    "  - auth\n"
    "type: feature\n"
    "created_at: 2026-07-20T08:00:00.000Z\n"
    "updated_at: 2026-07-22T10:15:00.000Z\n"
    "---\n"
    "\n"
    "The login form forgets who signed in last.\n"
    "\n"
    "## Checklist\n"
    "\n"
    "- [ ] one <!-- tarnwick:item=ck_00000001 -->\n"
    "- [x] two <!-- tarnwick:item=ck_00000002 -->\n"
    "- [ ] three <!-- tarnwick:item=ck_00000003 -->\n"
    "- [ ] four <!-- tarnwick:item=ck_00000004 -->\n"
    "- [ ] five <!-- tarnwick:item=ck_00000005 -->\n"
    "- [ ] by hand\n"
    "\n"
    "## Attachments\n"
    "\n"
    "<!-- tarnwick:attachment\n"
    "id: att_00000001\n"
    "file: attachments/form.png\n"
    "name: form.png\n"
    "media_type: image/png\n"
    "size: 20480\n"
    "added_at: 2026-07-21T09:00:00.000Z\n"
    "added_by:\n"
    "  type: human\n"
    "  id: local\n"
    "-->\n"
    "[form.png](./attachments/form.png)\n"
    "<!-- /tarnwick:attachment -->\n"
    "\n"
    "## Ticket References\n"
    "\n"
    "<!-- tarnwick:reference\n"
    "id: ref_00000001\n"
    "path: docs/auth/sessions.md\n"
    "added_at: 2026-07-21T09:30:00.000Z\n"
    "added_by:\n"
    "  type: human\n"
    "  id: local\n"
    "-->\n"
    "[sessions.md](../../../docs/auth/sessions.md)\n"
    "<!-- /tarnwick:reference -->\n"
    "\n"
    "## Activity\n"
    "\n"
    "<!-- tarnwick:event\n"
    "id: evt_00000001\n"
    "kind: create\n"
    "occurred_at: 2026-07-20T08:00:00.000Z\n"
    "actor:\n"
    "  type: human\n"
    "  id: local\n"
    "-->\n"
    "### You created this ticket\n"
    "<!-- /tarnwick:event -->\n"
    "\n"
    "<!-- tarnwick:event\n"
    "id: evt_00000002\n"
    "kind: comment\n"
    "occurred_at: 2026-07-21T12:00:00.000Z\n"
    "actor:\n"
    "  type: human\n"
    "  id: local\n"
    "-->\n"
    "### You commented\n"
    "\n"
    "Mine.\n"
    "<!-- /tarnwick:event -->\n"
    "\n"
    "<!-- tarnwick:event\n"
    "id: evt_00000003\n"
    "kind: comment\n"
    "occurred_at: 2026-07-21T13:00:00.000Z\n"
    "actor:\n"
    "  type: agent\n"
    "  id: scout-7\n"
    "  name: Scout\n"
    "-->\n"
    "### Scout commented\n"
    "\n"
    "Theirs.\n"
    "<!-- /tarnwick:event -->\n"
    "\n"
    "<!-- tarnwick:event\n"
    "id: evt_00000004\n"
    "kind: update\n"
    "occurred_at: 2026-07-22T10:15:00.000Z\n"
    "actor:\n"
    "  type: human\n"
    "  id: local\n"
    "changes:\n"
    "  - field: status\n"
    "    from: backlog\n"
    "    to: todo\n"
    "-->\n"
    "### You updated this ticket\n"
    "<!-- /tarnwick:event -->\n";

// Uses EXPECT and not ASSERT, because a fatal assertion can only return from a void function. When
// parsing fails the test is marked as failed and goes on with an empty document, so a later
// assertion in the same test may fail as a consequence.
TicketDocument parsed(std::string_view text, std::string_view key = "TW-7") {
  error::Checked<TicketDocument> document = TicketDocument::parse(text, key);
  EXPECT_TRUE(document.ok()) << (document.ok() ? "" : document.diagnostic().display());
  return document.ok() ? std::move(*document) : TicketDocument{};
}

// A change written "field|from|to" with "-" for an absent side; "*" in the
// field stands for a freshly minted id.
std::string written(const FieldChange& change) {
  // An absent side and a side that holds an empty string stay distinct: emptying the labels gives
  // "labels|ui, auth|", while removing the type gives "type|feature|-". A description change has
  // neither side and reads "description|-|-".
  return change.field + "|" + change.from.value_or("-") + "|" + change.to.value_or("-");
}

// Compares a reported change with its pattern from the table by building a regular expression one
// character at a time. For example "checklist.*.added|-|six" becomes
// "checklist\.[a-z]+_[0-9a-f]{8}\.added\|-\|six", which accepts whatever id was minted for the new
// item.
bool matches(const std::string& pattern, const std::string& actual) {
  std::string expression;
  for (char c : pattern) {
    if (c == '*') {
      // An id is a lower-case prefix, an underscore and eight hex digits, as in ck_00000001. Since
      // every star is expanded here, a pattern cannot ask for a literal star.
      expression += "[a-z]+_[0-9a-f]{8}";
    } else if (std::string_view("\\^$.|?+()[]{}").find(c) != std::string_view::npos) {
      // Escaping keeps the dots and bars of the written form literal. An unescaped bar would split
      // the pattern into alternatives, and a change could then match on one part alone.
      expression += '\\';
      expression += c;
    } else {
      expression += c;
    }
  }
  // regex_match needs the whole string to fit, so text before or after the expected change makes
  // the comparison fail.
  return std::regex_match(actual, std::regex(expression));
}

// Returns a pointer into the ticket's own activity list, valid only while that ticket lives and
// its list is not modified. Null means that no event has the id, which the removal case relies on
// as its proof.
const ActivityEvent* event_with(const Ticket& ticket, std::string_view id) {
  for (const ActivityEvent& event : ticket.activity) {
    if (event.id == id) return &event;
  }
  return nullptr;
}

// Puts the box state and the text of each item in one string, in list order, so that a single
// ElementsAre checks order, text and ticks together. A ticked item reads "x two" and an open one "
// one", with two blanks in place of the mark.
std::vector<std::string> item_texts(const Ticket& ticket) {
  std::vector<std::string> texts;
  for (const ChecklistItem& item : ticket.checklist) texts.push_back((item.checked ? "x " : "  ") + item.text);
  return texts;
}

// Maps success to an empty string, the same convention the refusal fields use. Where a table takes
// its refusal from a value check through this function, a check that stopped refusing would yield
// an empty refusal, and the row would then be run as an edit that has to apply.
std::string diagnostic_of(const error::Checked<void>& checked) {
  return checked.ok() ? "" : checked.diagnostic().message;
}

// One row of the table. The rows use designated initializers, which must follow the declaration
// order of the members, so moving a field here means reordering it in the rows as well.
struct ApplyCase {
  std::string name;
  // Fills in a default-constructed TicketEdit, so a row names only the parts it sets.
  std::function<void(TicketEdit&)> edit;
  // The refusal's message, or empty for an edit that applies.
  std::string refusal;
  // Order counts: entry i is matched against the i-th reported change. It stays empty for an edit
  // that only posts a comment, since a new comment is expected to appear as an event and not as a
  // change.
  std::vector<std::string> changes;  // see written()
  // How many events the edit appends.
  size_t new_events = 1;
  // Runs last, and only for an edit that applies. The default does nothing so that the test body
  // can call it unconditionally; calling an empty std::function would throw.
  std::function<void(const AppliedEdit&)> check = [](const AppliedEdit&) {};
  // Who makes the edit. The default is the same author as evt_00000002, so rows about other
  // people's comments have to set it.
  Actor actor = Actor::local();
};

// Found by GoogleTest through the argument's namespace when it prints a parameter. Without it the
// struct would be shown as a dump of its raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

// Adds no state of its own; it only ties the row type to the TEST_P body and to the table below.
class ApplyEditTest : public ::testing::TestWithParam<ApplyCase> {};

// Runs one row: apply the edit, compare the refusal or the changes, then check the rules that hold
// for every applied edit before the row's own check.
TEST_P(ApplyEditTest, AppliesOrRefuses) {
  const ApplyCase& c = GetParam();
  const TicketDocument document = parsed(kTicket);
  TicketEdit edit;
  c.edit(edit);
  error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, c.actor);
  // Placed ahead of the split between refusal and success, so that it covers both outcomes.
  EXPECT_EQ(document.render(), kTicket);  // the document passed in never changes

  // A row with a refusal ends here; its changes, new_events and check fields are not looked at.
  if (!c.refusal.empty()) {
    EXPECT_THAT(applied, HasDiagnostic(ErrorCode::kParseFailed, c.refusal, std::nullopt));
    return;
  }
  ASSERT_TRUE(applied.ok()) << applied.diagnostic().message;
  std::vector<std::string> changes;
  for (const FieldChange& change : applied->changes) changes.push_back(written(change));
  // Has to be fatal: the loop that follows indexes c.changes by the number of reported changes and
  // would read past its end if that list were shorter.
  ASSERT_EQ(changes.size(), c.changes.size()) << ::testing::PrintToString(changes);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_TRUE(matches(c.changes[i], changes[i])) << changes[i];

  // The text is what the document holds, and it reads back to it.
  EXPECT_EQ(applied->document.render(), applied->text);
  const Ticket& ticket = applied->document.ticket;
  // The parser collects problems with single records here, so an empty list shows that the records
  // written by the edit were read back without complaint.
  EXPECT_TRUE(ticket.record_diagnostics.empty());
  // Starts from the four events of kTicket. A posted comment gives 4 + 1 = 5, an edited comment 4
  // + 0 = 4, and a removed one 4 + 0 - 1 = 3, because the record itself goes and no event reports
  // it.
  EXPECT_EQ(ticket.activity.size(), document.ticket.activity.size() + c.new_events - (edit.remove_comment ? 1 : 0));
  // The hand-written item gets an id on every applied edit, unrecorded.
  for (const ChecklistItem& item : ticket.checklist) EXPECT_TRUE(item.id.has_value()) << item.text;

  // One event for the edit: an update with the field changes when any field
  // changed (updated_at then moves to now), else a comment.
  const std::vector<FieldChange> comment_changes = [&] {
    std::vector<FieldChange> out;
    for (const FieldChange& change : applied->changes) {
      if (change.field.starts_with("comment.")) out.push_back(change);
    }
    return out;
  }();
  // True once at least one change is left after the comment changes are taken out. Changing the
  // status while posting a comment gives 1 > 0, so it counts as a field change; editing a comment
  // alone gives 1 > 1, so it does not.
  const bool field_changed = applied->changes.size() > comment_changes.size();
  EXPECT_EQ(ticket.updated_at, field_changed ? kAppliedAt : kUpdatedAt);
  if (field_changed) {
    // The new event is expected at the end of the list, since activity is appended in the order in
    // which it is written.
    const ActivityEvent& last = ticket.activity.back();
    EXPECT_EQ(last.kind, EventKind::kUpdate);
    EXPECT_EQ(last.occurred_at, kAppliedAt);
    EXPECT_EQ(last.actor, c.actor);
    // The update event lists the field changes only, so a comment edited in the same edit must not
    // be counted in it.
    EXPECT_EQ(last.changes.size(), applied->changes.size() - comment_changes.size());
  }
  c.check(*applied);
}

// Takes the expected message from validate_property itself, so the table does not repeat its
// wording. 30 February is well formed but does not exist. The lambda is needed because
// diagnostic_of accepts only Checked<void>, so the diagnostic is moved over from the string-valued
// result.
const std::string kDueRefusal = diagnostic_of([] {
  error::Checked<std::string> due = validate_property(Property::kDue, "2026-02-30");
  return due.ok() ? error::Checked<void>() : error::Checked<void>(due.diagnostic());
}());

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyEditTest,
    ::testing::Values(
        ApplyCase{.name = "EmptyEdit", .edit = [](TicketEdit&) {}, .refusal = "An edit has to change something"},
        ApplyCase{.name = "SameTitleWithBlanks",
                  .edit = [](TicketEdit& e) { e.title = "  Remember the last user \t"; },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "TitleTooLong",
                  .edit = [](TicketEdit& e) { e.title = std::string(301, 'a'); },
                  .refusal = "A title is a single line of 1 to 300 characters"},
        ApplyCase{.name = "TitleOfTwoLines",
                  .edit = [](TicketEdit& e) { e.title = "one\ntwo"; },
                  .refusal = "A title is a single line of 1 to 300 characters"},
        ApplyCase{.name = "TitleOf300Characters",
                  .edit = [](TicketEdit& e) { e.title = std::string(299, 'a') + "\xc3\xa9"; },
                  .changes = {"title|Remember the last user|" + std::string(299, 'a') + "\xc3\xa9"}},
        ApplyCase{.name = "CommentOnly",
                  .edit = [](TicketEdit& e) { e.comment = "  Looks good.\n"; },
                  .check =
                      [](const AppliedEdit& a) {
                        // The row lists no changes, so the event is the only trace of a posted
                        // comment. The blanks and the line feed around the text are trimmed before
                        // it is placed under the heading.
                        const ActivityEvent& last = a.document.ticket.activity.back();
                        EXPECT_EQ(last.kind, EventKind::kComment);
                        EXPECT_EQ(last.body, "### You commented\n\nLooks good.");
                        EXPECT_TRUE(last.changes.empty());
                      }},
        ApplyCase{.name = "CommentWithStatus",
                  .edit =
                      [](TicketEdit& e) {
                        // A comment and a field change in one edit share a single event. The row
                        // keeps new_events at 1, and the comment text goes below the heading of
                        // the update.
                        e.comment = "Starting.";
                        e.status = Status::kInProgress;
                      },
                  .changes = {"status|todo|in_progress"},
                  .check =
                      [](const AppliedEdit& a) {
                        EXPECT_EQ(a.document.ticket.activity.back().body, "### You updated this ticket\n\nStarting.");
                        EXPECT_THAT(a.text, HasSubstr("\nstatus: in_progress\n"));
                      }},
        ApplyCase{.name = "BlankComment",
                  .edit = [](TicketEdit& e) { e.comment = " \n "; },
                  .refusal = "A comment needs text"},
        ApplyCase{.name = "EditOwnComment",
                  .edit =
                      [](TicketEdit& e) {
                        // The blanks around the new text are trimmed, both in the reported change
                        // and in the stored body.
                        e.edit_comment = CommentTextEdit{"evt_00000002", " Mine, edited. "};
                      },
                  .changes = {"comment.evt_00000002.edited|Mine.|Mine, edited."},
                  .new_events = 0,
                  .check =
                      [](const AppliedEdit& a) {
                        const ActivityEvent* event = event_with(a.document.ticket, "evt_00000002");
                        // Fatal, because the pointer is dereferenced next. It ends only this
                        // lambda, not the test body that calls it.
                        ASSERT_NE(event, nullptr);
                        // The edit is dated on the event itself, while the shared body checks that
                        // the ticket's updated_at stays where it was.
                        EXPECT_EQ(event->edited_at, std::string(kAppliedAt));
                        EXPECT_EQ(event->body, "### You commented\n\nMine, edited.");
                      }},
        ApplyCase{.name = "EditOwnCommentToTheSameText",
                  .edit =
                      [](TicketEdit& e) {
                        e.edit_comment = CommentTextEdit{"evt_00000002", "Mine."};
                      },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "EditAnotherAgentsComment",
                  .edit =
                      [](TicketEdit& e) {
                        // The actor carries the display name of the author, Scout, but another id.
                        // The refusal shows that a matching name does not make someone the author.
                        e.edit_comment = CommentTextEdit{"evt_00000003", "Not yours."};
                      },
                  .refusal = "Comment evt_00000003 is only its author's to change",
                  .actor = Actor::agent("other-agent", "Scout")},
        ApplyCase{.name = "EditOwnCommentUnderAnotherName",
                  .edit =
                      [](TicketEdit& e) {
                        // The opposite case: the id scout-7 matches and the display name differs,
                        // and the edit is accepted.
                        e.edit_comment = CommentTextEdit{"evt_00000003", "Theirs, fixed."};
                      },
                  .changes = {"comment.evt_00000003.edited|Theirs.|Theirs, fixed."},
                  .new_events = 0,
                  .actor = Actor::agent("scout-7", "Scout II")},
        ApplyCase{.name = "EditAnUpdateRecord",
                  .edit =
                      [](TicketEdit& e) {
                        // The event was written by the same local actor, so the refusal rests on
                        // its kind, update, and not on who wrote it.
                        e.edit_comment = CommentTextEdit{"evt_00000004", "x"};
                      },
                  .refusal = "Activity record evt_00000004 is not a comment. An entry reporting what happened to a "
                             "ticket is corrected by a later entry, never rewritten."},
        ApplyCase{.name = "EditMissingComment",
                  .edit =
                      [](TicketEdit& e) {
                        e.edit_comment = CommentTextEdit{"evt_0000000f", "x"};
                      },
                  .refusal = "Comment evt_0000000f is not in this ticket"},
        ApplyCase{.name = "RemoveOwnComment",
                  .edit = [](TicketEdit& e) { e.remove_comment = "evt_00000002"; },
                  .changes = {"comment.evt_00000002.removed|Mine.|-"},
                  .new_events = 0,
                  .check =
                      [](const AppliedEdit& a) {
                        // "Mine." occurs once in kTicket, so its absence from the whole text shows
                        // that the removed comment was not copied into some other record either.
                        EXPECT_EQ(event_with(a.document.ticket, "evt_00000002"), nullptr);
                        EXPECT_THAT(a.text, Not(HasSubstr("Mine.")));
                      }},
        ApplyCase{.name = "EditAndRemoveOneCommentRecordsTheNewText",
                  .edit =
                      [](TicketEdit& e) {
                        // The edit is carried out before the removal: the removed change carries
                        // "Changed." as its old value, not "Mine.". Reversing the two steps would
                        // leave no comment to edit.
                        e.edit_comment = CommentTextEdit{"evt_00000002", "Changed."};
                        e.remove_comment = "evt_00000002";
                      },
                  .changes = {"comment.evt_00000002.edited|Mine.|Changed.", "comment.evt_00000002.removed|Changed.|-"},
                  .new_events = 0},
        ApplyCase{.name = "RestoreCommentAtNow",
                  .edit =
                      [](TicketEdit& e) {
                        // The instant equals now exactly, which is still allowed; the next row is
                        // one second later and is refused.
                        e.restore_comment = CommentRestore{"Back.", std::string(kAppliedAt), {}};
                      },
                  .changes = {"comment.restored|-|Back."},
                  .check =
                      [](const AppliedEdit& a) {
                        // A restored comment comes back as a new event at the end with the given
                        // instant, and the existing comment by the same author keeps its text.
                        const ActivityEvent& last = a.document.ticket.activity.back();
                        EXPECT_EQ(last.kind, EventKind::kComment);
                        EXPECT_EQ(last.occurred_at, kAppliedAt);
                        EXPECT_EQ(last.actor, Actor::local());
                        EXPECT_EQ(last.body, "### You commented\n\nBack.");
                        EXPECT_EQ(event_with(a.document.ticket, "evt_00000002")->body, "### You commented\n\nMine.");
                      }},
        ApplyCase{.name = "RestoreCommentInTheFuture",
                  .edit =
                      [](TicketEdit& e) {
                        // One second past kAppliedAt. The fraction is left out, so the check also
                        // has to accept timestamps without milliseconds.
                        e.restore_comment = CommentRestore{"Back.", "2026-07-30T12:00:01Z", {}};
                      },
                  .refusal = "A comment cannot be restored to an instant in the future"},
        ApplyCase{.name = "RestoreCommentWithOffset",
                  .edit =
                      [](TicketEdit& e) {
                        // 10:00 at +02:00 is 08:00 UTC, four hours before now, so the instant
                        // itself would be acceptable. It is the offset notation that is refused.
                        e.restore_comment = CommentRestore{"Back.", "2026-07-30T10:00:00+02:00", {}};
                      },
                  .refusal = "occurredAt must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found "
                             "2026-07-30T10:00:00+02:00"},
        ApplyCase{.name = "RestoreCommentEditedBeforeWritten",
                  .edit =
                      [](TicketEdit& e) {
                        // The edit instant is one millisecond before the comment's own instant,
                        // the narrowest gap that milliseconds can express.
                        e.restore_comment = CommentRestore{"Back.", "2026-07-29T00:00:00Z", "2026-07-28T23:59:59.999Z"};
                      },
                  .refusal = "A comment cannot have been edited before it was written"},
        ApplyCase{.name = "RestoreCommentEditedInTheFuture",
                  .edit =
                      [](TicketEdit& e) {
                        // Written a day before now but edited a day after it, so only the check on
                        // the edit instant can refuse this.
                        e.restore_comment = CommentRestore{"Back.", "2026-07-29T00:00:00Z", "2026-07-31T00:00:00Z"};
                      },
                  .refusal = "A comment cannot have been edited in the future"},
        ApplyCase{.name = "ToggleAnItemTheSameEditAdds",
                  .edit =
                      [](TicketEdit& e) {
                        // Adding "new" would be valid by itself, yet the whole edit is refused
                        // because of the toggle. The ids of added items are minted while applying,
                        // so a caller cannot name one in the same edit.
                        e.add_checklist_items = {"new"};
                        e.checklist = {{"ck_0000000a", true}};
                      },
                  .refusal = "Checklist item ck_0000000a is not in this ticket"},
        ApplyCase{.name = "ToggleTwoItems",
                  .edit =
                      [](TicketEdit& e) {
                        // Covers both directions, since one starts open and two starts ticked. The
                        // changes are reported in the order in which the toggles are given.
                        e.checklist = {{"ck_00000001", true}, {"ck_00000002", false}};
                      },
                  .changes = {"checklist.ck_00000001.checked|false|true", "checklist.ck_00000002.checked|true|false"},
                  .check =
                      [](const AppliedEdit& a) {
                        EXPECT_THAT(
                            item_texts(a.document.ticket),
                            ::testing::ElementsAre("x one", "  two", "  three", "  four", "  five", "  by hand"));
                      }},
        ApplyCase{.name = "ToggleToTheSameState",
                  .edit =
                      [](TicketEdit& e) {
                        // Item two is already ticked, so asking for the same state leaves nothing
                        // to record and the edit is refused as a whole.
                        e.checklist = {{"ck_00000002", true}};
                      },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "MoveThirdAfterFirst",
                  .edit =
                      [](TicketEdit& e) {
                        // The first id is the item to move and the second the one it should
                        // follow. Positions in the reported change count from 1: three goes from 3
                        // to 2.
                        e.move_checklist_item = ChecklistMove{"ck_00000003", "ck_00000001"};
                      },
                  .changes = {"checklist.ck_00000003.moved|3|2"},
                  .check =
                      [](const AppliedEdit& a) {
                        EXPECT_THAT(
                            item_texts(a.document.ticket),
                            ::testing::ElementsAre("  one", "  three", "x two", "  four", "  five", "  by hand"));
                      }},
        ApplyCase{.name = "MoveFirstAfterThird",
                  .edit =
                      [](TicketEdit& e) {
                        // Moving down, the target position is counted in the finished list: with
                        // one taken out, three stands at 2, so one lands at 3 and not at 4.
                        e.move_checklist_item = ChecklistMove{"ck_00000001", "ck_00000003"};
                      },
                  .changes = {"checklist.ck_00000001.moved|1|3"},
                  .check =
                      [](const AppliedEdit& a) {
                        EXPECT_THAT(
                            item_texts(a.document.ticket),
                            ::testing::ElementsAre("x two", "  three", "  one", "  four", "  five", "  by hand"));
                      }},
        ApplyCase{.name = "MoveFirstToTheFirstPlace",
                  .edit =
                      [](TicketEdit& e) {
                        // Without an item to follow, the target is the first place. One is already
                        // there, so the move changes nothing.
                        e.move_checklist_item = ChecklistMove{"ck_00000001", std::nullopt};
                      },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "MoveAfterItself",
                  .edit =
                      [](TicketEdit& e) {
                        // Gets a message of its own and is not treated as a move that changes
                        // nothing.
                        e.move_checklist_item = ChecklistMove{"ck_00000002", "ck_00000002"};
                      },
                  .refusal = "A checklist item cannot be moved after itself"},
        ApplyCase{.name = "EditItemText",
                  .edit =
                      [](TicketEdit& e) {
                        e.edit_checklist_item = ChecklistTextEdit{"ck_00000002", " Two! "};
                      },
                  .changes = {"checklist.ck_00000002.text|two|Two!"},
                  .check =
                      [](const AppliedEdit& a) {
                        // Only the words are replaced: the tick and the id of the item stay as
                        // they were.
                        EXPECT_THAT(a.text, HasSubstr("\n- [x] Two! <!-- tarnwick:item=ck_00000002 -->\n"));
                      }},
        ApplyCase{.name = "ToggleThenEditTextKeepsTheNewBox",
                  .edit =
                      [](TicketEdit& e) {
                        // The text edit has to build on the result of the toggle. If it took the
                        // box from the document as parsed, the line would come out ticked again,
                        // undoing a change that is reported as made.
                        e.checklist = {{"ck_00000002", false}};
                        e.edit_checklist_item = ChecklistTextEdit{"ck_00000002", "Two"};
                      },
                  .changes = {"checklist.ck_00000002.checked|true|false", "checklist.ck_00000002.text|two|Two"},
                  .check =
                      [](const AppliedEdit& a) {
                        EXPECT_THAT(a.text, HasSubstr("\n- [ ] Two <!-- tarnwick:item=ck_00000002 -->\n"));
                      }},
        ApplyCase{.name = "EditItemTextOfTwoLines",
                  .edit =
                      [](TicketEdit& e) {
                        e.edit_checklist_item = ChecklistTextEdit{"ck_00000002", "a\nb"};
                      },
                  .refusal = "A checklist item is a single non-empty line"},
        ApplyCase{.name = "RemoveItem",
                  .edit = [](TicketEdit& e) { e.remove_checklist_item = "ck_00000004"; },
                  .changes = {"checklist.ck_00000004.removed|four|-"}},
        ApplyCase{.name = "RemoveMissingItem",
                  .edit = [](TicketEdit& e) { e.remove_checklist_item = "ck_0000000b"; },
                  .refusal = "Checklist item ck_0000000b is not in this ticket"},
        ApplyCase{.name = "RestoreItemWithoutAfterChecked",
                  .edit =
                      [](TicketEdit& e) {
                        // The empty second member means no item to follow, so the restored item
                        // goes first. It gets a fresh id, which is why the row expects a star in
                        // its change.
                        e.restore_checklist_item = ChecklistRestore{" again ", {}, true};
                      },
                  .changes = {"checklist.*.added|-|again"},
                  .check =
                      [](const AppliedEdit& a) {
                        // The two line feeds in front show that the item directly follows the
                        // blank line under the heading.
                        EXPECT_THAT(a.text, HasSubstr("\n\n- [x] again <!-- tarnwick:item=ck_"));
                        EXPECT_EQ(item_texts(a.document.ticket).front(), "x again");
                      }},
        ApplyCase{.name = "RestoreItemAfterAMissingOne",
                  .edit =
                      [](TicketEdit& e) {
                        e.restore_checklist_item = ChecklistRestore{"x", "ck_0000000c", false};
                      },
                  .refusal = "Checklist item ck_0000000c is not in this ticket"},
        ApplyCase{.name = "AddItems",
                  .edit =
                      [](TicketEdit& e) {
                        // New items go to the end, after the hand-written one, in the order given.
                        // Each yields its own change with trimmed text.
                        e.add_checklist_items = {"six", " seven "};
                      },
                  .changes = {"checklist.*.added|-|six", "checklist.*.added|-|seven"},
                  .check =
                      [](const AppliedEdit& a) {
                        EXPECT_THAT(item_texts(a.document.ticket),
                                    ::testing::ElementsAre("  one", "x two", "  three", "  four", "  five", "  by hand",
                                                           "  six", "  seven"));
                      }},
        ApplyCase{.name = "AddEmptyItem",
                  .edit = [](TicketEdit& e) { e.add_checklist_items = {"  "}; },
                  .refusal = "A checklist item is a single non-empty line"},
        ApplyCase{.name = "LabelsInAnotherOrder",
                  .edit =
                      [](TicketEdit& e) {
                        // The same two labels in another order count as a change, because the list
                        // is compared in sequence and not as a set.
                        e.labels = std::vector<std::string>{"auth", "ui"};
                      },
                  .changes = {"labels|ui, auth|auth, ui"},
                  .check =
                      [](const AppliedEdit& a) {
                        // The hand-written comment line survives because it belongs to the
                        // priority block above it; only the labels block is rewritten.
                        EXPECT_THAT(a.text, HasSubstr("priority: p2\n# kept by hand\nlabels:\n  - auth\n  - ui\n"));
                      }},
        ApplyCase{.name = "LabelsEmptied",
                  .edit = [](TicketEdit& e) { e.labels = std::vector<std::string>{}; },
                  .changes = {"labels|ui, auth|"},
                  .check =
                      [](const AppliedEdit& a) {
                        // An empty list drops the key altogether. The search stops at the closing
                        // delimiter because the update event further down also names the field
                        // labels.
                        EXPECT_THAT(a.text.substr(0, a.text.find("\n---\n")), Not(HasSubstr("labels")));
                      }},
        ApplyCase{.name = "LabelTheFrontMatterCannotHold",
                  .edit = [](TicketEdit& e) { e.labels = std::vector<std::string>{"two words"}; },
                  .refusal = "Refusing to write a ticket this build cannot read back: "
                             "labels hold project label slugs without whitespace; found \"two words\" (line 9)"},
        ApplyCase{.name = "RankSetLandsAfterPriority",
                  .edit = [](TicketEdit& e) { e.rank = ClearableText::set("a0V"); },
                  .changes = {"rank|-|a0V"},
                  .check =
                      [](const AppliedEdit& a) {
                        // The new key is placed behind the whole priority block, including the
                        // comment line that belongs to it, and not directly behind the priority
                        // value.
                        EXPECT_THAT(a.text, HasSubstr("priority: p2\n# kept by hand\nrank: a0V\nlabels:\n"));
                      }},
        ApplyCase{.name = "RankRemovedWhenNone",
                  .edit = [](TicketEdit& e) { e.rank = ClearableText::removal(); },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "RankSetEmptyIsARemoval",
                  .edit = [](TicketEdit& e) { e.rank = ClearableText::set(""); },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "TypeTrimmed",
                  .edit = [](TicketEdit& e) { e.type = ClearableText::set("  bug "); },
                  .changes = {"type|feature|bug"},
                  .check = [](const AppliedEdit& a) { EXPECT_THAT(a.text, HasSubstr("\ntype: bug\n")); }},
        ApplyCase{.name = "TypeRemovedAndDueSet",
                  .edit =
                      [](TicketEdit& e) {
                        // With the type line gone, due follows the last label directly. The
                        // changes report the type first and then the due date.
                        e.type = ClearableText::removal();
                        e.due = ClearableText::set("2026-09-28");
                      },
                  .changes = {"type|feature|-", "due|-|2026-09-28"},
                  .check = [](const AppliedEdit& a) { EXPECT_THAT(a.text, HasSubstr("  - auth\ndue: 2026-09-28\n")); }},
        ApplyCase{.name = "DueNotARealDate",
                  .edit = [](TicketEdit& e) { e.due = ClearableText::set("2026-02-30"); },
                  .refusal = kDueRefusal},
        ApplyCase{.name = "Archive",
                  .edit = [](TicketEdit& e) { e.archived = true; },
                  .changes = {"archived_at|-|" + std::string(kAppliedAt)},
                  .check =
                      [](const AppliedEdit& a) {
                        // Archiving stores the instant of the edit, so updated_at and archived_at
                        // are equal, and archived_at closes the front matter.
                        EXPECT_THAT(a.text, HasSubstr("updated_at: " + std::string(kAppliedAt) +
                                                      "\narchived_at: " + std::string(kAppliedAt) + "\n---\n"));
                      }},
        ApplyCase{.name = "UnarchiveWhenNotArchived",
                  .edit = [](TicketEdit& e) { e.archived = false; },
                  .refusal = "The ticket already matches this edit; nothing was written"},
        ApplyCase{.name = "Description",
                  .edit = [](TicketEdit& e) { e.description = "\n New words.\n\n More.\n"; },
                  .changes = {"description|-|-"},
                  .check =
                      [](const AppliedEdit& a) {
                        // Blanks and line feeds are trimmed at the two ends only; the blank in
                        // front of "More." lies inside the text and is kept.
                        EXPECT_THAT(a.text, HasSubstr("---\n\nNew words.\n\n More.\n\n## Checklist\n"));
                      }},
        ApplyCase{.name = "DescriptionWithReservedHeading",
                  .edit = [](TicketEdit& e) { e.description = "Intro\n## Activity\nmore"; },
                  .refusal = "A description cannot contain a reserved heading (## Checklist, ## Attachments, ## "
                             "Ticket References, ## Activity), because that starts a section. Indent it or wrap it in "
                             "a code fence."},
        ApplyCase{.name = "DescriptionWithReservedHeadingInAFence",
                  .edit = [](TicketEdit& e) { e.description = "Intro\n```\n## Activity\n```"; },
                  .changes = {"description|-|-"}},
        ApplyCase{.name = "RemoveReferenceAndAddItsPathAgain",
                  .edit =
                      [](TicketEdit& e) {
                        // The removal has to take effect before the addition is checked. Otherwise
                        // the path would still count as referenced and the edit would be refused,
                        // as in the next row.
                        e.remove_reference = "ref_00000001";
                        e.add_reference = " docs/auth/sessions.md ";
                      },
                  .changes = {"references.ref_00000001.removed|sessions.md|-", "references.*.added|-|sessions.md"},
                  .check =
                      [](const AppliedEdit& a) {
                        ASSERT_EQ(a.document.ticket.references.size(), 1u);
                        // The reference is a new record with a fresh id and the present instant,
                        // not the old one brought back.
                        EXPECT_NE(a.document.ticket.references[0].id, "ref_00000001");
                        EXPECT_EQ(a.document.ticket.references[0].added_at, kAppliedAt);
                      }},
        ApplyCase{.name = "AddAPathAlreadyReferenced",
                  .edit = [](TicketEdit& e) { e.add_reference = "docs/auth/sessions.md"; },
                  .refusal = "This ticket already references docs/auth/sessions.md"},
        ApplyCase{.name = "RestoreAndAddTheSamePath",
                  .edit =
                      [](TicketEdit& e) {
                        // Neither half clashes with kTicket. The clash arises within the edit, so
                        // the check for a taken path has to see the references as the other half
                        // leaves them.
                        e.restore_reference = ReferenceRestore{"ref_00000009", "docs/plan.md", "2026-07-21T00:00:00Z",
                                                               Actor::local(), std::nullopt};
                        e.add_reference = "docs/plan.md";
                      },
                  .refusal = "This ticket already references docs/plan.md"},
        ApplyCase{.name = "RestoreReferenceAfterAMissingOne",
                  .edit =
                      [](TicketEdit& e) {
                        // The last member names the reference to follow. An unknown one is
                        // refused; the record is not quietly put somewhere else.
                        e.restore_reference = ReferenceRestore{"ref_00000009", "docs/plan.md", "2026-07-21T00:00:00Z",
                                                               Actor::local(), "ref_0000000d"};
                      },
                  .refusal = "Reference ref_0000000d is not in this ticket to restore after"},
        ApplyCase{.name = "RestoreReferenceFirst",
                  .edit =
                      [](TicketEdit& e) {
                        // With nothing to follow, the reference goes first. It keeps the id and
                        // the author it is given, although the edit is made by the local actor.
                        e.restore_reference = ReferenceRestore{"ref_00000009", "docs/plan.md", "2026-07-21T00:00:00Z",
                                                               Actor::agent("a", std::nullopt), std::nullopt};
                      },
                  .changes = {"references.ref_00000009.added|-|plan.md"},
                  .check =
                      [](const AppliedEdit& a) {
                        ASSERT_EQ(a.document.ticket.references.size(), 2u);
                        EXPECT_EQ(a.document.ticket.references[0].id, "ref_00000009");
                        EXPECT_EQ(a.document.ticket.references[0].added_by, Actor::agent("a", std::nullopt));
                      }},
        ApplyCase{.name = "RemoveMissingReference",
                  .edit = [](TicketEdit& e) { e.remove_reference = "ref_0000000e"; },
                  .refusal = "Reference ref_0000000e is not in this ticket"},
        ApplyCase{.name = "RemoveAttachmentAndRegisterItsFileAgain",
                  .edit =
                      [](TicketEdit& e) {
                        // As with references, the removal comes first and frees the file. The true
                        // at the end goes with the change being reported as reattached.
                        e.remove_attachment = "att_00000001";
                        e.attachment_registration = AttachmentRegistration{
                            Attachment{"att_00000002", "attachments/form.png", "form.png", "image/png", 10,
                                       "2026-07-30T12:00:00.000Z", Actor::local()},
                            RecordSlot::end(), true};
                      },
                  .changes = {"attachments.att_00000001.removed|form.png|-",
                              "attachments.att_00000002.reattached|-|form.png"}},
        ApplyCase{.name = "RegisterAFileAlreadyRegistered",
                  .edit =
                      [](TicketEdit& e) {
                        // The id is new but the file is taken, and the message names the record
                        // that holds it.
                        e.attachment_registration =
                            AttachmentRegistration{Attachment{"att_00000002", "attachments/form.png", "form.png",
                                                              "image/png", 10, "2026-07-30T12:00:00Z", Actor::local()},
                                                   RecordSlot::end(), false};
                      },
                  .refusal = "attachments/form.png is already registered in this ticket as att_00000001"},
        ApplyCase{.name = "RegisterOutsideTheFolder",
                  .edit =
                      [](TicketEdit& e) {
                        // The path begins with attachments/ but has a further slash after it, so
                        // it is not a name directly inside the folder.
                        e.attachment_registration =
                            AttachmentRegistration{Attachment{"att_00000002", "attachments/../x", "x", "image/png", 1,
                                                              "2026-07-30T12:00:00Z", Actor::local()},
                                                   RecordSlot::end(), false};
                      },
                  .refusal = "An attachment's file is a name directly inside attachments/; found attachments/../x"},
        ApplyCase{.name = "RegisterAfterAMissingRecord",
                  .edit =
                      [](TicketEdit& e) {
                        // The id and the file are both free; the registration is refused only
                        // because the record it should follow does not exist.
                        e.attachment_registration =
                            AttachmentRegistration{Attachment{"att_00000002", "attachments/b.png", "b.png", "image/png",
                                                              1, "2026-07-30T12:00:00Z", Actor::local()},
                                                   RecordSlot::after("att_0000000f"), false};
                      },
                  .refusal = "Attachment att_0000000f is not in this ticket to restore after"},
        ApplyCase{.name = "RestoreAttachment",
                  .edit =
                      [](TicketEdit& e) {
                        // apply_as refuses this part of an edit outright when it arrives
                        // unchecked, and the message sends the caller through the project, which
                        // checks the file first.
                        e.restore_attachment =
                            AttachmentRestore{"att_1",        "attachments/b.png", "b.png", "2026-07-30T12:00:00Z",
                                              Actor::local(), std::nullopt};
                      },
                  .refusal = "An attachment is restored through its project, which has checked the file it names; "
                             "this edit was never checked"},
        ApplyCase{.name = "RemoveMissingAttachment",
                  .edit = [](TicketEdit& e) { e.remove_attachment = "att_0000000f"; },
                  .refusal = "Attachment att_0000000f is not registered in this ticket"},
        ApplyCase{.name = "ChecklistTextWithTheItemMarker",
                  .edit = [](TicketEdit& e) { e.add_checklist_items = {"a <!-- tarnwick:item=ck_00000001 -->"}; },
                  .refusal = diagnostic_of(check_checklist_text("<!-- tarnwick:item="))},
        ApplyCase{.name = "CommentWithAClosingMarkerLine",
                  .edit = [](TicketEdit& e) { e.comment = "fine\n  <!-- /tarnwick:event -->\n## Activity"; },
                  .refusal = diagnostic_of(check_comment_text("<!-- /tarnwick:event -->"))}),
    [](const auto& info) { return info.param.name; });

// Covers both directions on a ticket that is already archived, a state the table's sample ticket
// does not have.
TEST(ApplyArchiveTest, UnarchivesAnArchivedTicketAndArchivingItAgainChangesNothing) {
  std::string text = kTicket;
  text.replace(text.find("updated_at: 2026-07-22T10:15:00.000Z\n"), 0, "");
  // The first "---" followed by a blank line is the closing delimiter, since the opening one is
  // followed directly by format. The key thus becomes the last one in the front matter.
  text.insert(text.find("---\n\n"), "archived_at: 2026-07-23T00:00:00Z\n");
  const TicketDocument document = parsed(text);
  ASSERT_EQ(document.ticket.archived_at, "2026-07-23T00:00:00Z");

  TicketEdit archive;
  archive.archived = true;
  // Refused as a change of nothing, which also means that the original archive instant is not
  // replaced by the present one.
  error::Checked<AppliedEdit> again = document.apply_as(archive, kAppliedAt, Actor::local());
  EXPECT_THAT(again, HasDiagnostic(ErrorCode::kParseFailed, "The ticket already matches this edit; nothing was written",
                                   std::nullopt));

  TicketEdit unarchive;
  unarchive.archived = false;
  error::Checked<AppliedEdit> applied = document.apply_as(unarchive, kAppliedAt, Actor::local());
  ASSERT_TRUE(applied.ok()) << applied.diagnostic().message;
  ASSERT_EQ(applied->changes.size(), 1u);
  // The old instant is kept in the reported change, although the key itself leaves the front
  // matter.
  EXPECT_EQ(written(applied->changes[0]), "archived_at|2026-07-23T00:00:00Z|-");
  // Only the front matter is searched, because the update event appended below it names
  // archived_at as the changed field.
  EXPECT_THAT(applied->text.substr(0, applied->text.find("\n---\n")), Not(HasSubstr("archived_at")));
}

TEST(ApplyEditFaultsTest, SuppliesTheLineFeedOfAClosingDelimiterThatEndsTheFile) {
  // Adding 3 keeps the three dashes and drops the line feed after them, so the text ends right at
  // the closing delimiter, with no body at all.
  std::string text = kTicket.substr(0, kTicket.find("---\n\n") + 3);
  const TicketDocument document = parsed(text);
  // Confirms the starting state: the parsed delimiter has no line feed of its own.
  ASSERT_EQ(document.closing_delimiter, "---");
  TicketEdit edit;
  edit.status = Status::kDone;
  error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
  ASSERT_TRUE(applied.ok()) << applied.diagnostic().message;
  // Without the supplied line feed the heading would be glued on as "---## Activity", and the
  // front matter would no longer be closed.
  EXPECT_THAT(applied->text, HasSubstr("\n---\n## Activity\n\n<!-- tarnwick:event\n"));
  EXPECT_EQ(applied->document.ticket.activity.size(), 1u);

  // The same for sections the edit opens before the activity.
  edit.add_checklist_items = {"first"};
  // The edit still holds the status change from above. It can be applied to the same document
  // again because apply_as leaves that document as it was.
  edit.add_reference = "docs/a.md";
  applied = document.apply_as(edit, kAppliedAt, Actor::local());
  ASSERT_TRUE(applied.ok()) << applied.diagnostic().message;
  EXPECT_EQ(applied->document.ticket.checklist.size(), 1u);
  EXPECT_EQ(applied->document.ticket.references.size(), 1u);
}

// The headings are still in the file here, but as the text of the open record, so the parser does
// not see them as sections.
TEST(ApplyEditFaultsTest, RefusesToAddASectionAnOpenRecordAlreadyHolds) {
  // The attachment record never closes, so "## Activity" and its events are
  // its text: a new Activity section would land inside it too.
  const std::string text =
      kTicket.substr(0, kTicket.find("[form.png]")) + kTicket.substr(kTicket.find("\n## Ticket References"));
  const TicketDocument document = parsed(text);
  ASSERT_TRUE(document.unclosed_record.has_value());
  ASSERT_EQ(document.unclosed_record->line, 30u);

  TicketEdit edit;
  edit.status = Status::kDone;
  error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
  EXPECT_THAT(applied,
              HasDiagnostic(ErrorCode::kParseFailed,
                            "This edit would add a ## Activity section, but the ticket already has one inside the "
                            "attachment record left open at line 30. Close that record with a "
                            "<!-- /tarnwick:attachment --> line and try again.",
                            std::nullopt));

  // A References section would be added beside the swallowed one as well.
  TicketEdit toggle;
  // The checklist stands above the open record and could be changed, but one part that cannot be
  // placed refuses the edit as a whole.
  toggle.checklist = {{"ck_00000001", true}};
  toggle.add_reference = "docs/x.md";
  EXPECT_FALSE(document.apply_as(toggle, kAppliedAt, Actor::local()).ok());
}

// Here the Activity section exists and is recognised; it is its last record that is open, so the
// refusal concerns the new event and not a new section.
TEST(ApplyEditFaultsTest, RefusesAnEventThatAnOpenRecordWouldSwallow) {
  // The last event never closes: anything appended to the section is its text.
  const std::string text = kTicket.substr(0, kTicket.rfind("<!-- /tarnwick:event -->"));
  const TicketDocument document = parsed(text);
  ASSERT_TRUE(document.unclosed_record.has_value());
  TicketEdit edit;
  edit.comment = "Hello";
  error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
  ASSERT_FALSE(applied.ok());
  // The id in the message is minted on each run, so the text is matched by pattern. MatchesRegex
  // has to match the whole message.
  EXPECT_THAT(applied.diagnostic().message,
              ::testing::MatchesRegex("Refusing to write a ticket this build cannot read back: the activity record "
                                      "evt_[0-9a-f]{8} this edit adds would fall inside the activity record left open "
                                      "at line 97"));
}

// A record open at the end of the file holds whatever is written after it:
// an edit whose additions would land there is refused, not reported done.
TEST(ApplyEditFaultsTest, RefusesAdditionsAnOpenRecordWouldSwallow) {
  // Everything from the attachment's link line on is cut off, including the References and
  // Activity sections. So there is no swallowed heading to report, unlike in the test that keeps
  // them, and the refusal names the added record.
  const std::string text = kTicket.substr(0, kTicket.find("[form.png]"));
  const TicketDocument document = parsed(text);
  ASSERT_TRUE(document.unclosed_record.has_value());
  struct Case {
    std::string name;
    std::function<void(TicketEdit&)> edit;
    std::string pattern;
  };
  // Adding a reference also adds an event, and both would be swallowed; the message names the
  // reference. A status change adds only the event.
  const Case cases[] = {
      {"Reference", [](TicketEdit& e) { e.add_reference = "docs/x.md"; },
       "the reference ref_[0-9a-f]{8} this edit adds would fall inside the attachment record left open at line 30"},
      {"Event", [](TicketEdit& e) { e.status = Status::kDone; },
       "the activity record evt_[0-9a-f]{8} this edit adds would fall inside the attachment record left open at "
       "line 30"},
  };
  for (const Case& c : cases) {
    // Names the row in the failure output. The fatal assertion below leaves the whole test, so
    // rows after a failing one do not run.
    SCOPED_TRACE(c.name);
    TicketEdit edit;
    c.edit(edit);
    error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
    ASSERT_FALSE(applied.ok());
    EXPECT_THAT(applied.diagnostic().message,
                ::testing::MatchesRegex("Refusing to write a ticket this build cannot read back: " + c.pattern));
  }
}

// A code fence that no later line closes runs to the end of the body and
// holds the sections after it: whatever an edit adds there is fenced text.
TEST(ApplyEditFaultsTest, RefusesAdditionsAnUnclosedFenceWouldSwallowAndNamesTheFence) {
  const std::string description_end = "signed in last.\n";
  const std::string opened = kTicket.substr(0, kTicket.find(description_end) + description_end.size()) +
                             "\n```sh\nmake test\n" +
                             kTicket.substr(kTicket.find(description_end) + description_end.size());
  // The message quotes the fence mark without the "sh" behind it, because a closing line consists
  // of the mark alone.
  const std::string fence_at_19 =
      "would fall inside the code fence ``` opened at line 19, which no later line closes. Close it with a ``` line "
      "and try again.";
  // The text is part of the row because one row starts from the unchanged sample ticket and brings
  // the fence in through the edit.
  struct Case {
    std::string name;
    std::string text;
    std::function<void(TicketEdit&)> edit;
    std::string pattern;
  };
  const Case cases[] = {
      {"status", opened, [](TicketEdit& e) { e.status = Status::kDone; },
       "the activity record evt_[0-9a-f]{8} this edit adds " + fence_at_19},
      {"comment", opened, [](TicketEdit& e) { e.comment = "Looked at it"; },
       "the activity record evt_[0-9a-f]{8} this edit adds " + fence_at_19},
      {"checklist item", opened, [](TicketEdit& e) { e.add_checklist_items = {"six"}; },
       "the checklist item ck_[0-9a-f]{8} this edit adds " + fence_at_19},
      // The edit's own description opens the fence: it is named where the
      // written file would have it.
      {"description", kTicket, [](TicketEdit& e) { e.description = "Steps:\n\n~~~\nmake test"; },
       "the activity record evt_[0-9a-f]{8} this edit adds would fall inside the code fence ~~~ opened at line 19, "
       "which no later line closes. Close it with a ~~~ line and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TicketDocument document = parsed(c.text);
    TicketEdit edit;
    c.edit(edit);
    error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
    ASSERT_FALSE(applied.ok());
    EXPECT_THAT(applied.diagnostic().message,
                ::testing::MatchesRegex("Refusing to write a ticket this build cannot read back: " + c.pattern));
  }
}

// A comment can arrive as a new one, an edited one or a restored one. If a marker line got through
// on one of these ways, it would be read back as the start of another event.
TEST(ApplyEditFaultsTest, CommentMarkerLinesAreRefusedInEveryCommentPart) {
  const TicketDocument document = parsed(kTicket);
  const std::string forged = "ok\n<!-- tarnwick:event\nid: evt_deadbeef";
  // Each edit sets one part only, so a refusal can come from no other part.
  std::vector<TicketEdit> edits(3);
  edits[0].comment = forged;
  edits[1].edit_comment = CommentTextEdit{"evt_00000002", forged};
  edits[2].restore_comment = CommentRestore{forged, "2026-07-29T00:00:00Z", std::nullopt};
  for (const TicketEdit& edit : edits) {
    error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
    ASSERT_FALSE(applied.ok());
    // All three have to give exactly the message of the shared check for this text.
    EXPECT_EQ(applied.diagnostic().message, diagnostic_of(check_comment_text(forged)));
  }
  std::vector<TicketEdit> items(2);
  // An item is a single line ending in its marker, so a marker inside the text would make it
  // unclear which id belongs to the line.
  items[0].edit_checklist_item = ChecklistTextEdit{"ck_00000001", "x <!-- tarnwick:item=ck_00000002 -->"};
  items[1].restore_checklist_item = ChecklistRestore{"<!-- tarnwick:item=", std::nullopt, false};
  for (const TicketEdit& edit : items) {
    error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
    ASSERT_FALSE(applied.ok());
    // The expected message is built from the marker alone and has to fit both texts, so it must
    // not quote the rest of the item.
    EXPECT_EQ(applied.diagnostic().message, diagnostic_of(check_checklist_text("<!-- tarnwick:item=")));
  }
}

// Plain TEST runs this under the suite ApplyEditTest, while the table's rows run under
// Cases/ApplyEditTest, so the two do not clash and no parameter is available here.
TEST(ApplyEditTest, LeavesEveryUntouchedByteAsItWas) {
  const TicketDocument document = parsed(kTicket);
  TicketEdit edit;
  edit.status = Status::kDone;
  error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
  ASSERT_TRUE(applied.ok());
  std::string expected = kTicket;
  expected.replace(expected.find("status: todo"), 12, "status: done");
  expected.replace(expected.find("updated_at: 2026-07-22T10:15:00.000Z"), 36, "updated_at: " + std::string(kAppliedAt));
  // The edit also gives the hand-written item an id. It is minted, so it is read back from the
  // result; index 5 is the sixth item, "by hand".
  expected.replace(expected.find("- [ ] by hand\n"), 14,
                   "- [ ] by hand <!-- tarnwick:item=" + *applied->document.ticket.checklist[5].id + " -->\n");
  // Everything up to the end of the old file has to match to the byte. Fatal, because the cut that
  // follows makes sense only if it does.
  ASSERT_TRUE(applied->text.starts_with(expected)) << applied->text;
  const std::string appended = applied->text.substr(expected.size());
  // What is left has to be a blank line and one complete event, and nothing more; only the id is
  // left open.
  EXPECT_TRUE(std::regex_match(appended, std::regex("\n<!-- tarnwick:event\nid: evt_[0-9a-f]{8}\nkind: update\n"
                                                    "occurred_at: 2026-07-30T12:00:00.000Z\n"
                                                    "actor:\n  type: human\n  id: local\n"
                                                    "changes:\n  - field: status\n    from: todo\n    to: done\n"
                                                    "-->\n### You updated this ticket\n<!-- /tarnwick:event -->\n")))
      << appended;
}

// A comment line belongs to the key above it and is rewritten with it.
TEST(ApplyEditTest, ACommentInsideAReplacedBlockGoesWithIt) {
  const TicketDocument document = parsed(kTicket);
  TicketEdit edit;
  // The block of priority reaches down to the next key, so "# kept by hand" is replaced along with
  // the value. Setting a rank or the labels leaves that line alone.
  edit.priority = Priority::kUrgent;
  error::Checked<AppliedEdit> applied = document.apply_as(edit, kAppliedAt, Actor::local());
  ASSERT_TRUE(applied.ok());
  EXPECT_THAT(applied->text, HasSubstr("\nstatus: todo\npriority: urgent\nlabels:\n"));
}

// Only a slot after a given record can name what was not found; the start and the end have no id,
// so they share a general message. The noun at the beginning is supplied by the caller.
TEST(ApplyChecksTest, SlotMissingNamesTheSlot) {
  EXPECT_EQ(slot_missing(RecordSlot::end(), "Reference").message, "Reference could not be placed in this ticket");
  EXPECT_EQ(slot_missing(RecordSlot::start(), "Attachment").message, "Attachment could not be placed in this ticket");
  EXPECT_EQ(slot_missing(RecordSlot::after("ref_1"), "Reference").message,
            "Reference ref_1 is not in this ticket to restore after");
}

// The early rows break several rules at once, so the message shows which rule is tested first: the
// id, then the name, the file, the instant, an id already in use, and last a file already in use.
TEST(ApplyChecksTest, RegistrableRefusesInOrder) {
  const std::vector<Attachment> present = {
      Attachment{"att_1", "attachments/a.png", "a.png", "image/png", 1, "2026-07-21T00:00:00Z", Actor::local()}};
  struct Case {
    Attachment attachment;
    // Id of an attachment that the same edit takes out, or empty for none. That record no longer
    // blocks its id or its file.
    std::string removed;
    std::string refusal;
  };
  // Leaves out the media type, the size and the author, which are the same in all rows and have no
  // part in the expected refusals.
  auto with = [](std::string id, std::string file, std::string name, std::string added_at) {
    return Attachment{std::move(id),       std::move(file), std::move(name), "image/png", 1,
                      std::move(added_at), Actor::local()};
  };
  const std::string at = "2026-07-30T00:00:00Z";
  // In the first row all four values are unusable, and the id is reported. Blanks around an id or
  // a name are accepted, as in " att_2 ", but a blank inside the id is not. The row that removes
  // att_1 may use both its id and its file again.
  const Case cases[] = {
      {with(" ", "x", "", "x"), "", "An attachment id is one word with no spaces"},
      {with("att 2", "x", "", "x"), "", "An attachment id is one word with no spaces"},
      {with("att_2", "x", " ", "x"), "", "An attachment's name is a single non-empty line"},
      {with("att_2", "x", "a\nb", "x"), "", "An attachment's name is a single non-empty line"},
      {with("att_2", "attachments/", "b", "x"), "",
       "An attachment's file is a name directly inside attachments/; found attachments/"},
      {with("att_2", "attachments/..", "b", "x"), "",
       "An attachment's file is a name directly inside attachments/; found attachments/.."},
      {with("att_2", "attachments/a\\b", "b", "x"), "",
       "An attachment's file is a name directly inside attachments/; found attachments/a\\b"},
      {with("att_2", "other/b.png", "b", "x"), "",
       "An attachment's file is a name directly inside attachments/; found other/b.png"},
      {with("att_2", "attachments/b.png", "b", "2026-07-30T00:00:00+01:00"), "",
       "added_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found 2026-07-30T00:00:00+01:00"},
      {with("att_1", "attachments/b.png", "b", at), "", "Attachment att_1 is already registered in this ticket"},
      {with("att_2", "attachments/a.png", "b", at), "",
       "attachments/a.png is already registered in this ticket as att_1"},
      {with("att_1", "attachments/a.png", "b", at), "att_1", ""},
      {with(" att_2 ", "attachments/b.png", " b ", at), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attachment.id + " " + c.attachment.file);
    error::Checked<void> checked =
        registrable(AttachmentRegistration{c.attachment, RecordSlot::end(), false}, present, c.removed);
    // One comparison serves both outcomes, because an accepted registration yields the empty
    // string that such rows hold.
    EXPECT_EQ(diagnostic_of(checked), c.refusal);
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
