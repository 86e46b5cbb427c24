/*
 * Pins how JSON becomes a ticket edit, a set of ticket properties or a new checklist item, and the
 * exact words used when it is refused. Text goes through parse to one of the readers. From there
 * refusal turns the outcome into a string for the case tables, while read_ok unwraps inputs that
 * must read. The last two tests skip JSON and hand plain texts and built values to the marker
 * checks, which judge what a text contains instead of its type. The tests share only constants and
 * helpers, so they can run in any order.
 */
#include "core/ticket/edit_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/matchers.h"

namespace tarnwick::core::ticket {
namespace {

using support::Json;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasDiagnostic;
using tarnwick::testing::HasMessage;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Turns a test's JSON text into a value. Text that is not JSON fails the test here, with the text
// printed, and the caller goes on with a default Json, so a typing slip in a case shows up apart
// from a real reader refusal.
Json parse(std::string_view text) {
  auto value = support::parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

// Reduces a read to one comparable string: the reader's message, or `<read>` when it was accepted.
// A table row can therefore expect success as well as refusal, and a wrong outcome prints the
// message instead of a bare true or false.
template <typename T>
std::string refusal(const support::JsonRead<T>& read) {
  return read.ok() ? std::string("<read>") : read.error().message();
}

// Unwraps an edit that must read. ASSERT macros cannot be used in a function that returns a value,
// so a refusal is recorded with EXPECT and an empty edit is returned. The result is dereferenced
// only when it is ok.
TicketEdit read_ok(std::string_view json) {
  auto read = read_ticket_edit(parse(json));
  EXPECT_TRUE(read.ok()) << json << ": " << refusal(read);
  return read.ok() ? *read : TicketEdit();
}

// The tail of the refusal for an unknown top-level key. The names stand in part order, which is
// also the order of the 26 values in the array form, so a new part changes this text and the
// positions used in the ArrayForm test.
constexpr std::string_view kEditKeys =
    "one of `title`, `status`, `priority`, `labels`, `rank`, `type`, `due`, `start`, `estimate`, `archived`, "
    "`description`, `checklist`, `moveChecklistItem`, `editChecklistItem`, `removeChecklistItem`, "
    "`restoreChecklistItem`, `addChecklistItems`, `comment`, `editComment`, `removeComment`, `restoreComment`, "
    "`removeAttachment`, `restoreAttachment`, `addReference`, `removeReference`, `restoreReference`";

// Gives every key except `estimate`, which is left out so that one edit shows an absent part next
// to the filled ones. Only the reading is tested: the ids refer to no ticket, and nothing here
// says that such a mix could be applied.
TEST(TicketEditReading, ReadsEveryPart) {
  const TicketEdit edit = read_ok(R"({
    "title": "Retry uploads",
    "status": "in_review",
    "priority": "p1",
    "labels": ["backend", "infra"],
    "rank": "a0",
    "type": "bug",
    "due": null,
    "start": "",
    "archived": false,
    "description": "Uploads fail on flaky links.",
    "checklist": [{"itemId": "ck_00000001", "checked": true}],
    "moveChecklistItem": {"itemId": "ck_00000002", "after": "ck_00000001"},
    "editChecklistItem": {"itemId": "ck_00000003", "text": "Add backoff"},
    "removeChecklistItem": "ck_00000004",
    "restoreChecklistItem": {"text": "Write tests", "after": null, "checked": true},
    "addChecklistItems": ["One", "Two"],
    "comment": "Looks good",
    "editComment": {"eventId": "evt_00000001", "text": "Fixed typo"},
    "removeComment": "evt_00000002",
    "restoreComment": {"text": "Old note", "occurredAt": "2026-07-29T00:00:00Z", "editedAt": "2026-07-30T00:00:00Z"},
    "removeAttachment": "att_00000001",
    "restoreAttachment": {"id": "att_00000002", "file": "attachments/log.txt", "name": "log.txt",
                          "addedAt": "2026-07-29T00:00:00Z", "addedBy": {"type": "agent", "id": "bot", "name": "Bot"},
                          "after": "att_00000003"},
    "addReference": "docs/plan.md",
    "removeReference": "ref_00000001",
    "restoreReference": {"id": "ref_00000002", "path": "docs/old.md", "addedAt": "2026-07-29T00:00:00Z",
                         "addedBy": {"type": "human"}}
  })");
  EXPECT_EQ(edit.title, "Retry uploads");
  EXPECT_EQ(edit.status, Status::kInReview);
  EXPECT_EQ(edit.priority, Priority::kP1);
  EXPECT_EQ(edit.labels, (std::vector<std::string>{"backend", "infra"}));
  EXPECT_EQ(edit.rank, ClearableText::set("a0"));
  EXPECT_EQ(edit.type, ClearableText::set("bug"));
  // Shows the three states of a clearable part side by side: null for `due` is a removal, the
  // empty string for `start` is a value that was set, and the absent `estimate` is no change.
  // Merging two of these would lose what the caller asked for.
  EXPECT_EQ(edit.due, ClearableText::removal());
  EXPECT_EQ(edit.start, ClearableText::set(""));
  EXPECT_FALSE(edit.estimate.is_change());
  EXPECT_EQ(edit.archived, false);
  EXPECT_EQ(edit.description, "Uploads fail on flaky links.");
  EXPECT_THAT(edit.checklist, ElementsAre(ChecklistToggle{"ck_00000001", true}));
  EXPECT_EQ(edit.move_checklist_item, (ChecklistMove{"ck_00000002", "ck_00000001"}));
  EXPECT_EQ(edit.edit_checklist_item, (ChecklistTextEdit{"ck_00000003", "Add backoff"}));
  EXPECT_EQ(edit.remove_checklist_item, "ck_00000004");
  // The explicit null for `after` reads as no value, the same as leaving the key out, while
  // `checked` is carried over as given.
  EXPECT_EQ(edit.restore_checklist_item, (ChecklistRestore{"Write tests", std::nullopt, true}));
  EXPECT_THAT(edit.add_checklist_items, ElementsAre("One", "Two"));
  EXPECT_EQ(edit.comment, "Looks good");
  EXPECT_EQ(edit.edit_comment, (CommentTextEdit{"evt_00000001", "Fixed typo"}));
  EXPECT_EQ(edit.remove_comment, "evt_00000002");
  EXPECT_EQ(edit.restore_comment, (CommentRestore{"Old note", "2026-07-29T00:00:00Z", "2026-07-30T00:00:00Z"}));
  EXPECT_EQ(edit.remove_attachment, "att_00000001");
  EXPECT_EQ(edit.restore_attachment,
            (AttachmentRestore{"att_00000002", "attachments/log.txt", "log.txt", "2026-07-29T00:00:00Z",
                               Actor::agent("bot", "Bot"), "att_00000003"}));
  EXPECT_EQ(edit.add_reference, "docs/plan.md");
  EXPECT_EQ(edit.remove_reference, "ref_00000001");
  // An `addedBy` that holds only a type equals Actor::human(), so the actor's id and name may be
  // left out. The last member was not given in the JSON and stays empty, unlike the attachment
  // above, which names what it comes after.
  EXPECT_EQ(edit.restore_reference,
            (ReferenceRestore{"ref_00000002", "docs/old.md", "2026-07-29T00:00:00Z", Actor::human(), std::nullopt}));
  // A restored attachment is only a request: the store settles it into a
  // registration, the reader never does.
  EXPECT_EQ(edit.attachment_registration, std::nullopt);
}

// Separates the inputs that ask for nothing from those that look empty but still ask for
// something. Both `{}` and a default TicketEdit must count as asking for nothing.
TEST(TicketEditReading, AbsentNullAndEmptyValues) {
  EXPECT_TRUE(read_ok("{}").asks_nothing());
  EXPECT_TRUE(TicketEdit().asks_nothing());
  // Null asks for nothing where a part cannot be removed, and for removal
  // where it can.
  const TicketEdit nulls = read_ok(R"({"title": null, "status": null, "labels": null, "archived": null,
      "moveChecklistItem": null, "restoreReference": null, "comment": null})");
  EXPECT_TRUE(nulls.asks_nothing());

  // These five are the parts that can be removed. With null in each, every one must report a
  // removal, not just the first, which is why the loop below visits them one by one.
  const TicketEdit removals = read_ok(R"({"rank": null, "type": null, "due": null, "start": null, "estimate": null})");
  for (const ClearableText* part :
       {&removals.rank, &removals.type, &removals.due, &removals.start, &removals.estimate}) {
    EXPECT_TRUE(part->is_removal());
  }
  // A removal is a change, so an edit made only of nulls must not be taken for an empty one when
  // those nulls stand in clearable parts.
  EXPECT_FALSE(removals.asks_nothing());

  // An empty string is a value like any other; the property rules judge it.
  EXPECT_EQ(read_ok(R"({"due": ""})").due, ClearableText::set(""));
  // Empty lists ask for nothing; an empty label list replaces the labels.
  EXPECT_TRUE(read_ok(R"({"checklist": [], "addChecklistItems": []})").asks_nothing());
  EXPECT_EQ(read_ok(R"({"labels": []})").labels, std::vector<std::string>{});

  // The defaults inside a part's record: without `after` there is no position, and without
  // `checked` the restored item is unchecked. Leaving `checked` out is allowed, but giving it as
  // null is refused, as a case in the next test shows.
  const TicketEdit restore = read_ok(R"({"restoreChecklistItem": {"text": "Again"}})");
  EXPECT_EQ(restore.restore_checklist_item, (ChecklistRestore{"Again", std::nullopt, false}));
  EXPECT_EQ(read_ok(R"({"moveChecklistItem": {"itemId": "ck_1"}})").move_checklist_item,
            (ChecklistMove{"ck_1", std::nullopt}));
}

// Keys are visited in sorted order, not in the order written or in part order, and the first fault
// ends the reading. For `{"title": 5, "archived": "yes"}` the key `archived` sorts before `title`,
// so the boolean fault is reported although the title fault was written first.
TEST(TicketEditReading, RefusalsNameTheFirstFaultInKeyOrder) {
  // The refusal owns its text because some rows build it by appending kEditKeys. A view of such a
  // temporary string would dangle before the loop reads it.
  struct Case {
    std::string_view json;
    std::string refusal;
  };
  // Each row compares the whole message, so a change of wording anywhere in the readers shows up
  // here. A missing field is named only once the given keys have been read: `{"addedBy": {"type":
  // "robot"}}` is refused for `robot`, although `id`, `path` and `addedAt` are absent too. Null is
  // also judged by place: `title` may be null in an edit, but the `text` inside
  // `editChecklistItem` may not.
  const Case cases[] = {
      // Not a record at all.
      {R"("title")", R"(invalid type: string "title", expected struct TicketEdit)"},
      {"null", "invalid type: null, expected struct TicketEdit"},
      {"7", "invalid type: integer `7`, expected struct TicketEdit"},
      // Types of the parts.
      {R"({"archived": "true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"title": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"due": 20260928})", "invalid type: integer `20260928`, expected a string"},
      {R"({"checklist": null})", "invalid type: null, expected a sequence"},
      {R"({"addChecklistItems": null})", "invalid type: null, expected a sequence"},
      {R"({"addChecklistItems": "One"})", R"(invalid type: string "One", expected a sequence)"},
      {R"({"labels": ["backend", 2]})", "invalid type: integer `2`, expected a string"},
      {R"({"labels": {"a": 1}})", "invalid type: map, expected a sequence"},
      {R"({"moveChecklistItem": "ck_1"})", R"(invalid type: string "ck_1", expected struct ChecklistMove)"},
      {R"({"checklist": [null]})", "invalid type: null, expected struct ChecklistToggle"},
      {R"({"description": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      // Status and priority words are exact.
      {R"({"status": "Done"})",
       "unknown variant `Done`, expected one of `backlog`, `todo`, `in_progress`, `in_review`, `done`, `canceled`"},
      {R"({"status": "cancelled"})",
       "unknown variant `cancelled`, expected one of `backlog`, `todo`, `in_progress`, `in_review`, `done`, "
       "`canceled`"},
      {R"({"priority": "P1"})", "unknown variant `P1`, expected one of `urgent`, `p1`, `p2`, `p3`, `p4`, `none`"},
      {R"({"priority": 1})", "invalid type: integer `1`, expected string or map"},
      // Keys are matched exactly.
      {R"({"move_checklist_item": {"itemId": "ck_1"}})",
       "unknown field `move_checklist_item`, expected " + std::string(kEditKeys)},
      {R"({"Title": "x"})", "unknown field `Title`, expected " + std::string(kEditKeys)},
      // Several faults: the key that sorts first is named.
      {R"({"zebra": 1, "title": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"apple": 1, "title": 5})", "unknown field `apple`, expected " + std::string(kEditKeys)},
      {R"({"title": 5, "archived": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"checklist": null, "addChecklistItems": null, "status": "x"})", "invalid type: null, expected a sequence"},
      {R"({"status": "x", "checklist": [{"itemId": 1}]})", "invalid type: integer `1`, expected a string"},
      // Records of the parts.
      {R"({"moveChecklistItem": {"after": "ck_1"}})", "missing field `itemId`"},
      {R"({"checklist": [{"itemId": "ck_1"}]})", "missing field `checked`"},
      {R"({"checklist": [{"itemId": "ck_1", "checked": true, "state": 1}]})",
       "unknown field `state`, expected `itemId` or `checked`"},
      {R"({"editChecklistItem": {"itemId": "ck_1", "text": null}})", "invalid type: null, expected a string"},
      {R"({"restoreChecklistItem": {"text": "a", "checked": null}})", "invalid type: null, expected a boolean"},
      {R"({"restoreChecklistItem": {"after": "ck_1"}})", "missing field `text`"},
      {R"({"editComment": {}})", "missing field `eventId`"},
      {R"({"editComment": {"text": "x"}})", "missing field `eventId`"},
      {R"({"restoreComment": {"text": "x"}})", "missing field `occurredAt`"},
      {R"({"restoreComment": {"text": "x", "occurredAt": "t", "edited": "t"}})",
       "unknown field `edited`, expected one of `text`, `occurredAt`, `editedAt`"},
      {R"({"restoreReference": {"id": "ref_1", "path": "a.md", "addedAt": "t", "addedBy": {"id": "me"}}})",
       "missing field `type`"},
      {R"({"restoreReference": {"id": "ref_1", "path": "a.md", "addedAt": "t"}})", "missing field `addedBy`"},
      {R"({"restoreReference": {"addedBy": {"type": "robot"}}})",
       "unknown variant `robot`, expected one of `human`, `agent`, `unknown`"},
      {R"({"restoreAttachment": {"addedBy": {"type": "human", "role": "x"}}})",
       "unknown field `role`, expected one of `type`, `id`, `name`"},
      {R"({"restoreAttachment": {"addedBy": {"type": "human", "id": 3}}})",
       "invalid type: integer `3`, expected a string"},
      {R"({"restoreAttachment": {"addedBy": "local"}})", R"(invalid type: string "local", expected struct Actor)"},
      {R"({"restoreAttachment": {"id": "att_1", "name": "a", "addedAt": "t", "addedBy": {"type": "human"}}})",
       "missing field `file`"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_ticket_edit(parse(c.json))), c.refusal) << c.json;
}

// An edit may also be an array whose values are matched to the parts by position. The parts' own
// records may take that form too, so `[["ck_1", true]]` is a checklist with one toggle.
TEST(TicketEditReading, ArrayForm) {
  // 26 values in part order; null where a part allows it.
  std::string values =
      R"(["Title", "todo", null, ["a"], null, "bug", null, null, null, true, null, [["ck_1", true]], ["ck_2"],)"
      R"( null, null, ["Again"], [], null, null, null, null, null, null, null, null, null])";
  auto edit = read_ticket_edit(parse(values));
  // Stops the test on a refusal, since the lines below dereference the edit.
  ASSERT_TRUE(edit.ok()) << refusal(edit);
  EXPECT_EQ(edit->title, "Title");
  EXPECT_EQ(edit->status, Status::kTodo);
  EXPECT_EQ(edit->priority, std::nullopt);
  EXPECT_TRUE(edit->rank.is_removal());
  EXPECT_EQ(edit->type, ClearableText::set("bug"));
  EXPECT_EQ(edit->archived, true);
  EXPECT_THAT(edit->checklist, ElementsAre(ChecklistToggle{"ck_1", true}));
  // Short inner arrays are accepted when the values left off have a default: `["ck_2"]` is a move
  // without `after`, and `["Again"]` is a restored item with no position and unchecked. A toggle
  // has no default for `checked`, so `["ck_1"]` is refused in the cases below.
  EXPECT_EQ(edit->move_checklist_item, (ChecklistMove{"ck_2", std::nullopt}));
  EXPECT_EQ(edit->restore_checklist_item, (ChecklistRestore{"Again", std::nullopt, false}));

  struct Case {
    std::string_view json;
    std::string refusal;
  };
  // Null everywhere, except the two lists, which refuse null.
  auto nulls = [](int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ", ";
      // The index counts from zero: 11 is the twelfth part, `checklist`, and 16 the seventeenth,
      // `addChecklistItems`. A part added before either one shifts these numbers, and the null
      // that then lands on a list would be refused for its type before any length is judged.
      out += i == 11 || i == 16 ? "[]" : "null";
    }
    return out + "]";
  };
  // Null is a removal for parts 5 to 9 in this form too.
  const TicketEdit all_null = read_ok(nulls(26));
  EXPECT_TRUE(all_null.rank.is_removal());
  EXPECT_TRUE(all_null.estimate.is_removal());
  EXPECT_EQ(all_null.title, std::nullopt);
  EXPECT_EQ(all_null.restore_reference, std::nullopt);
  // Kept in named strings because Case holds only a view of its JSON. Calling nulls inside the
  // table would leave the views pointing at strings that are already destroyed.
  const std::string arr25 = nulls(25);
  const std::string arr27 = nulls(27);
  // Too few values give a message with the count found and the 26 expected, while too many give
  // only the count. In the last two rows the outer array has 12 values, itself too few, yet the
  // message speaks of the toggle's length, 1 or 3 against 2, because the inner fault is met first.
  const Case cases[] = {
      {"[]", "invalid length 0, expected struct TicketEdit with 26 elements"},
      // Parts 5 to 9 have a default, part 10 does not: five values are too few.
      {R"(["t", null, null, null, null])", "invalid length 5, expected struct TicketEdit with 26 elements"},
      {arr25, "invalid length 25, expected struct TicketEdit with 26 elements"},
      {arr27, "invalid length 27, expected fewer elements in array"},
      // A part's record is read before the length is judged.
      {R"([5])", "invalid type: integer `5`, expected a string"},
      {R"([null, null, null, null, null, null, null, null, null, null, null, [["ck_1"]]])",
       "invalid length 1, expected struct ChecklistToggle with 2 elements"},
      {R"([null, null, null, null, null, null, null, null, null, null, null, [["ck_1", true, 1]]])",
       "invalid length 3, expected fewer elements in array"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_ticket_edit(parse(c.json))), c.refusal) << c.json;
}

TEST(NewTicketRecordReading, PropertiesAndChecklistItems) {
  auto properties = read_ticket_properties(parse(R"({"type": "bug", "due": null, "estimate": " M "})"));
  ASSERT_TRUE(properties.ok()) << refusal(properties);
  // Null for `due` and the absent `start` both read as no value here, since these are plain
  // optionals without the removal state an edit has. The spaces in ` M ` are kept: the reader does
  // not trim.
  EXPECT_EQ(*properties, (TicketProperties{"bug", std::nullopt, std::nullopt, " M "}));
  auto array = read_ticket_properties(parse(R"([null, "2026-09-28"])"));
  ASSERT_TRUE(array.ok()) << refusal(array);
  // Two values of four are enough, because every property may be left off. The null in front holds
  // the place of `type` so that the date lands on `due`.
  EXPECT_EQ(*array, (TicketProperties{std::nullopt, "2026-09-28", std::nullopt, std::nullopt}));

  auto item = read_new_checklist_item(parse(R"({"text": "Buy milk"})"));
  ASSERT_TRUE(item.ok()) << refusal(item);
  EXPECT_EQ(*item, (NewChecklistItem{"Buy milk", false}));
  auto checked = read_new_checklist_item(parse(R"(["Done", true])"));
  ASSERT_TRUE(checked.ok()) << refusal(checked);
  EXPECT_EQ(*checked, (NewChecklistItem{"Done", true}));

  // One JSON text with the outcome expected from each of the two readers, so that their
  // differences stand next to each other.
  struct Case {
    std::string_view json;
    std::string properties;
    std::string item;
  };
  // The same input can fail for different reasons. With `{"due": 5, "text": 5}` the properties
  // reader knows `due` and refuses its type, while the item reader refuses the key itself and
  // never reaches `text`. With five nulls the properties reader accepts four and then counts 5,
  // but the item reader stops at the first, because its text must be a string.
  const Case cases[] = {
      {R"("bug")", R"(invalid type: string "bug", expected struct TicketProperties)",
       R"(invalid type: string "bug", expected struct NewChecklistItem)"},
      {"{}", "<read>", "missing field `text`"},
      {"[]", "<read>", "invalid length 0, expected struct NewChecklistItem with 2 elements"},
      {R"({"color": "red"})", "unknown field `color`, expected one of `type`, `due`, `start`, `estimate`",
       "unknown field `color`, expected `text` or `checked`"},
      {R"({"due": 5, "text": 5})", "invalid type: integer `5`, expected a string",
       "unknown field `due`, expected `text` or `checked`"},
      {R"({"checked": null, "text": "a"})",
       "unknown field `checked`, expected one of `type`, `due`, `start`, `estimate`",
       "invalid type: null, expected a boolean"},
      {R"([null, null, null, null, null])", "invalid length 5, expected fewer elements in array",
       "invalid type: null, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(read_ticket_properties(parse(c.json))), c.properties) << c.json;
    EXPECT_EQ(refusal(read_new_checklist_item(parse(c.json))), c.item) << c.json;
  }
}

// The from_json functions wrap the readers: the message stays the same, and the failure gains an
// error code and counts as recoverable. Both values here are faulty, and `status` sorts before
// `title`, so the status is the one named.
TEST(EditRequestErrors, FromJsonGivesARecoverableParseFailure) {
  auto edit = ticket_edit_from_json(parse(R"({"status": "Done", "title": 1})"));
  EXPECT_THAT(edit, HasCode(ErrorCode::kParseFailed));
  EXPECT_THAT(
      edit, HasMessage("unknown variant `Done`, expected one of `backlog`, `todo`, `in_progress`, `in_review`, `done`, "
                       "`canceled`"));
  // The error may be looked at only when the read failed, so the test stops here if it did not.
  ASSERT_FALSE(edit.ok());
  EXPECT_TRUE(edit.error().recoverable());
  EXPECT_THAT(ticket_properties_from_json(parse("[]")), tarnwick::testing::IsOk());
  EXPECT_THAT(new_checklist_item_from_json(parse("{}")), HasMessage("missing field `text`"));
}

// What is refused is the opening up to and including the equals sign. `<!-- tarnwick:item` passes
// without it, while `<!-- tarnwick:item=` is refused even with no id and no closing arrow. The
// marker may stand anywhere in the text, not just at its start or end.
TEST(MarkerTexts, ChecklistTextMayNotCarryTheItemMarker) {
  struct Case {
    std::string_view text;
    bool refused;
  };
  const Case cases[] = {
      {"Buy milk", false},           {"Mention tarnwick:item in the docs", false},
      {"<!-- tarnwick:item", false}, {"Take over <!-- tarnwick:item=ck_0a1b2c3d -->", true},
      {"<!-- tarnwick:item=", true}, {"a <!-- tarnwick:item=x y --> b", true},
  };
  for (const Case& c : cases) {
    error::Checked<void> check = check_checklist_text(c.text);
    EXPECT_EQ(!check.ok(), c.refused) << c.text;
    if (!check.ok()) {
      EXPECT_THAT(check, HasDiagnostic(ErrorCode::kParseFailed, HasSubstr("item marker"), std::nullopt));
      // The check reports a diagnostic; once converted to an application error it must be
      // recoverable, like the parse failures of the from_json functions.
      EXPECT_TRUE(check.diagnostic().to_app_error().recoverable());
    }
  }
}

// Comments are judged line by line, and openings and closings differ. An opening counts as soon as
// a line begins with it, so `tarnwick:eventually` is refused for beginning with `tarnwick:event`.
// A closing counts only when it is the whole line, apart from surrounding spaces and a carriage
// return: `  <!-- /tarnwick:event -->  ` is refused, but the same marker followed by other words
// passes.
TEST(MarkerTexts, CommentLinesMayNotBeRecordMarkers) {
  struct Case {
    std::string_view text;
    bool refused;
  };
  const Case cases[] = {
      {"Looks good", false},
      {"See <!-- /tarnwick:event --> in the file format", false},
      {"```\n<!-- tarnwick:note -->\n```", false},
      // Readers take any line that begins with the opening text for an opening.
      {"<!-- tarnwick:eventually -->", true},
      {"done\n<!-- /tarnwick:event -->\n## Activity\n", true},
      {"  <!-- /tarnwick:event -->  ", true},
      {"x\r\n<!-- /tarnwick:reference -->\r\n", true},
      {"<!-- tarnwick:reference\nid: ref_1", true},
      {"<!-- tarnwick:attachment -->", true},
      {"end\n<!-- /tarnwick:attachment -->", true},
      {"<!-- /tarnwick:event --> trailing words", false},
  };
  for (const Case& c : cases) {
    error::Checked<void> check = check_comment_text(c.text);
    EXPECT_EQ(!check.ok(), c.refused) << c.text;
    if (!check.ok()) {
      // Only the words `record marker` are pinned, so the rest of the message may change freely,
      // unlike the refusals of the readers.
      EXPECT_THAT(check, HasDiagnostic(ErrorCode::kParseFailed, HasSubstr("record marker"), std::nullopt));
    }
  }
}

// Checks that the edit-wide check reaches each part whose text is stored in a marked place, and
// that the new-ticket check looks at every item it is given.
TEST(MarkerTexts, EditAndNewTicketChecksCoverEveryTextPart) {
  const std::string item_marker = "x <!-- tarnwick:item=ck_1 -->";
  const std::string closing = "x\n<!-- /tarnwick:event -->";
  // Each edit carries exactly one bad text, so a failure at index i points to the single part that
  // was not checked. A new part that holds a comment or checklist text needs an entry of its own
  // here.
  std::vector<TicketEdit> refused(6);
  refused[0].edit_checklist_item = ChecklistTextEdit{"ck_1", item_marker};
  refused[1].restore_checklist_item = ChecklistRestore{item_marker, std::nullopt, false};
  // The bad text is second, so a check that looked only at the first item would be caught.
  refused[2].add_checklist_items = {"fine", item_marker};
  refused[3].comment = closing;
  refused[4].edit_comment = CommentTextEdit{"evt_1", closing};
  refused[5].restore_comment = CommentRestore{closing, "2026-07-29T00:00:00Z", std::nullopt};
  for (size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(check_edit_texts(refused[i]).ok()) << i;

  // The same texts elsewhere are ordinary: a title or description is not
  // written inside a record or on a checklist line.
  TicketEdit fine;
  fine.title = item_marker;
  fine.description = closing;
  // The two marker kinds are swapped on purpose: an item marker is harmless in a comment, and a
  // record marker is harmless in a checklist item. Each check looks only for its own kind.
  fine.comment = item_marker;
  fine.add_checklist_items = {"<!-- /tarnwick:event -->"};
  EXPECT_TRUE(check_edit_texts(fine).ok());

  const std::vector<NewChecklistItem> items = {{"First", false}, {item_marker, true}};
  EXPECT_FALSE(check_new_checklist(items).ok());
  // Only the first item is passed, so the same list is accepted once the marked second item is
  // outside the span.
  EXPECT_TRUE(check_new_checklist(std::span(items).first(1)).ok());
}

}  // namespace
}  // namespace tarnwick::core::ticket
