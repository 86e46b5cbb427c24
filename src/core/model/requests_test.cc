/*
 * Checks the request readers against JSON texts, for both the exact wording of a refusal and the
 * fields of a value that reads. Most tests walk a table of Case rows: json() parses the text, a
 * reader turns the value into a JsonRead, and refusal() reduces that to a message, where "" means
 * it read. Several then read one value in full and compare its fields. The
 * RepeatedEntryFieldFinder test parses for itself, because it watches the parser's events rather
 * than the finished value. The tests share only constants and helpers, so their order does not
 * matter.
 */
#include "core/model/requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/json.h"

namespace tarnwick::core::model {
namespace {

using support::Json;

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns one. A text that does not parse is therefore recorded as a failure and a
// null Json goes on to the reader, so the remaining rows still run.
Json json(std::string_view text) {
  std::optional<Json> parsed = support::parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(Json());
}

// The refusal text, or "" when the value read.
template <typename T>
std::string refusal(const support::JsonRead<T>& read) {
  return read.ok() ? "" : read.error().message();
}

struct Case {
  std::string input;
  std::string refusal;  // "" when it reads
};

constexpr std::string_view kEditKeys = "one of `projectId`, `ticketKey`, `expectedHash`, `edit`";

// Missing keys are named in the order of kEditKeys, not alphabetically. With
// {"edit":{"title":"New"},"expectedHash":"h"} both present keys read, so of the two missing ones
// `projectId` is named, not `ticketKey`. The array form goes by position instead, and both too few
// and too many elements are refused.
TEST(EditTicketRequestTest, RefusesTheFirstOffenceInKeyOrderThenTheFirstMissingKey) {
  const std::string unknown = std::string("unknown field `extra`, expected ") + std::string(kEditKeys);
  const Case cases[] = {
      {R"({"projectId":"p","ticketKey":"TW-1","expectedHash":"h","edit":{"title":"New"}})", ""},
      {R"({})", "missing field `projectId`"},
      {R"({"projectId":"p","ticketKey":"TW-1","expectedHash":"h"})", "missing field `edit`"},
      {R"({"edit":{"title":"New"},"expectedHash":"h"})", "missing field `projectId`"},
      {R"({"projectId":"p","ticketKey":"TW-1","expectedHash":"h","edit":{"title":"x"},"extra":1})", unknown},
      // "edit" sorts before "projectId": its fault is the one reported.
      {R"({"projectId":5,"edit":{"title":7}})", "invalid type: integer `7`, expected a string"},
      {R"({"projectId":5,"ticketKey":"TW-1"})", "invalid type: integer `5`, expected a string"},
      // A fault of a present key wins over a missing one that sorts earlier.
      {R"({"ticketKey":null})", "invalid type: null, expected a string"},
      {R"({"edit":{"bogus":1}})",
       "unknown field `bogus`, expected one of `title`, `status`, `priority`, `labels`, "
       "`rank`, `type`, `due`, `start`, `estimate`, `archived`, `description`, `checklist`, "
       "`moveChecklistItem`, `editChecklistItem`, `removeChecklistItem`, "
       "`restoreChecklistItem`, `addChecklistItems`, `comment`, `editComment`, "
       "`removeComment`, `restoreComment`, `removeAttachment`, `restoreAttachment`, "
       "`addReference`, `removeReference`, `restoreReference`"},
      {R"(["p","TW-1","h",{"title":"New"}])", ""},
      {R"(["p","TW-1","h"])", "invalid length 3, expected struct EditTicketRequest with 4 elements"},
      {R"(["p","TW-1","h",{},5])", "invalid length 5, expected fewer elements in array"},
      {R"("p")", "invalid type: string \"p\", expected struct EditTicketRequest"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_edit_ticket_request(json(c.input))), c.refusal) << c.input;

  auto read = read_edit_ticket_request(
      json(R"({"projectId":"p","ticketKey":" TW-1","expectedHash":"h","edit":{"title":"New"}})"));
  // Must be an ASSERT: the lines below dereference the read, which holds a request only when ok.
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->project_id, "p");
  EXPECT_EQ(read->ticket_key, " TW-1");  // never trimmed
  EXPECT_EQ(read->expected_hash, "h");
  EXPECT_EQ(read->edit.title, "New");
}

// The ticket's own keys lie flat beside `projectId`, and an unknown key is refused with no list of
// expected ones. A null `status` or `priority` reads, while a wrong status word is refused with
// the whole vocabulary. Unlike the edit request, this one has no array form, so even ["p","A"] is
// refused by type.
TEST(CreateTicketRequestTest, ReadsTheNewTicketBesideTheProjectId) {
  const Case cases[] = {
      {R"({"projectId":"p","title":"A"})", ""},
      {R"({"projectId":"p","title":"A","status":null,"priority":null})", ""},
      {R"({"title":"A"})", "missing field `projectId`"},
      {R"({"projectId":"p"})", "missing field `title`"},
      {R"({"projectId":"p","title":"A","extra":true})", "unknown field `extra`"},
      {R"({"projectId":"p","title":"A","key":"TW-1"})", "unknown field `key`"},
      {R"({"projectId":"p","title":"A","status":"Todo"})",
       "unknown variant `Todo`, expected one of `backlog`, `todo`, `in_progress`, `in_review`, `done`, `canceled`"},
      {R"({"projectId":"p","title":"A","labels":"ui"})", "invalid type: string \"ui\", expected a sequence"},
      // "labels" sorts before "projectId".
      {R"({"projectId":1,"labels":[2]})", "invalid type: integer `2`, expected a string"},
      {R"(["p","A"])", "invalid type: sequence, expected struct CreateTicketRequest"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_create_ticket_request(json(c.input))), c.refusal) << c.input;

  auto full = read_create_ticket_request(
      json(R"({"projectId":"p","title":"A","description":"D","status":"done","priority":"p1","labels":["ui"],)"
           R"("properties":{"due":"2026-04-01"},"checklist":[{"text":"one","checked":true}]})"));
  // The streamed message is evaluated only when the assertion fails, so error() is never called on
  // a successful read.
  ASSERT_TRUE(full.ok()) << full.error().message();
  EXPECT_EQ(full->project_id, "p");
  EXPECT_EQ(full->ticket.title, "A");
  EXPECT_EQ(full->ticket.description, "D");
  EXPECT_EQ(full->ticket.status, ticket::Status::kDone);
  EXPECT_EQ(full->ticket.priority, ticket::Priority::kP1);
  EXPECT_THAT(full->ticket.labels, ::testing::ElementsAre("ui"));
  EXPECT_EQ(full->ticket.properties.due, "2026-04-01");
  ASSERT_EQ(full->ticket.checklist.size(), 1u);
  EXPECT_TRUE(full->ticket.checklist[0].checked);

  auto bare = read_create_ticket_request(json(R"({"projectId":"p","title":"A"})"));
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->ticket, (NewTicket{.title = "A"}));
}

// Numbers are refused in two ways: a whole number outside the range is an invalid value, a number
// written with a fraction an invalid type, even 5.0. The u32 limit shows at 4294967296, one more
// than the largest u32, 4294967295. Unknown keys such as `zoom` are passed over here, where the
// ticket requests refuse them.
TEST(VisibleUiProbeTest, ReadsEveryMemberAndSkipsOthers) {
  // Has no outer braces, so a row can add a further member before closing the object. The members
  // stand in the order to_json writes them, which the text comparison at the end depends on.
  const std::string whole =
      R"("projectId":"p","rowCount":2,"rowTitles":["a","b"],"lastSequence":9,"viewportWidth":800,"viewportHeight":600)";
  const Case cases[] = {
      {"{" + whole + "}", ""},
      {"{" + whole + R"(,"zoom":1.5})", ""},
      {R"({"projectId":"p"})", "missing field `rowCount`"},
      {R"({"rowCount":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"rowCount":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"rowCount":5.0})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"viewportWidth":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"rowTitles":[1]})", "invalid type: integer `1`, expected a string"},
      {R"(["p",2,["a"],9,800])", "invalid length 5, expected struct VisibleUiProbe with 6 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_visible_ui_probe(json(c.input))), c.refusal) << c.input;

  auto probe = read_visible_ui_probe(json("{" + whole + R"(,"zoom":1.5})"));
  ASSERT_TRUE(probe.ok());
  EXPECT_EQ(support::dump_json(to_json(*probe)), "{" + whole + "}");
}

// A reason reads as a bare word or as an object whose single key is the word, with null as its
// value. Zero keys and two keys get the same refusal. Case counts, so `Resume` is unknown while
// `resume` reads.
TEST(RebuildReasonTest, ReadsTheWordsExactly) {
  const Case cases[] = {
      {R"("manual")", ""},
      {R"("recovered")", ""},
      {R"({"resume":null})", ""},
      {R"("Resume")", "unknown variant `Resume`, expected one of `manual`, `resume`, `overflow`, `recovered`"},
      {R"({"resume":null,"manual":null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_rebuild_reason(json(c.input))), c.refusal) << c.input;
  EXPECT_EQ(*read_rebuild_reason(json(R"("overflow")")), RebuildReason::kOverflow);
  EXPECT_EQ(*read_rebuild_reason(json(R"({"resume":null})")), RebuildReason::kResume);
}

constexpr std::string_view kMinimalEntry =
    R"({"id":"p1","name":"Tarnwick","rootPath":"/work/tw","theme":"indigo","reachable":false})";

TEST(ProjectReferenceReaderTest, AMinimalEntryTakesEveryDefault) {
  auto read = read_project_reference(json(kMinimalEntry));
  ASSERT_TRUE(read.ok()) << read.error().message();
  ProjectReference expected;
  expected.id = "p1";
  expected.name = "Tarnwick";
  expected.root_path = "/work/tw";
  expected.key = "";
  expected.theme = "indigo";
  expected.starred = false;
  expected.reachable = false;
  expected.order = 0;
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(read->properties, project::PropertiesConfig{});
  // The comparison above would still hold if the type's own defaults changed, so the values are
  // spelled out here as well.
  EXPECT_EQ(read->properties.due.attention_days, 7u);
  EXPECT_EQ(read->properties.estimate.system, project::EstimateSystem::kTshirt);
  EXPECT_EQ(read->properties.estimate.hours_per_day, 8.0);
  EXPECT_EQ(read->properties.estimate.days_per_week, 5.0);
}

// Unknown keys are skipped, in contrast to wrong values of known ones: `future` reads, `order` of
// -1 does not. `attentionDays` and `attention_days` are two spellings of one field, so giving both
// is a duplicate, reported under the camelCase name. A label needs a `name` even when it has a
// `color`. The array form wants ten elements, so both 3 and 11 are refused, with different
// messages.
TEST(ProjectReferenceReaderTest, RefusesWhatTheRegistryCannotHold) {
  const Case cases[] = {
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"indigo"})", "missing field `reachable`"},
      {R"({"id":"p1","name":"T","rootPath":"/r","reachable":true})", "missing field `theme`"},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,"future":{"x":1}})", ""},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,"labels":{"bug":{"color":"red"}}})",
       "missing field `name`"},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,"labels":[]})",
       "invalid type: sequence, expected a map"},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,"order":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,)"
       R"("properties":{"estimate":{"system":"Tshirt"}}})",
       "unknown variant `Tshirt`, expected one of `tshirt`, `fibonacci`, `duration`"},
      {R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,)"
       R"("properties":{"due":{"attentionDays":3,"attention_days":4}}})",
       "duplicate field `attentionDays`"},
      {R"(["p1","T","/r"])", "invalid length 3, expected struct ProjectReference with 10 elements"},
      {R"(["p1","T","/r","TW","t",true,true,1,{},{},"x"])", "invalid length 11, expected fewer elements in array"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(read_project_reference(json(c.input))), c.refusal) << c.input;
}

TEST(ProjectReferenceReaderTest, ReadsLabelsAndPropertySettings) {
  auto read = read_project_reference(
      json(R"({"id":"p1","name":"T","rootPath":"/r","key":"TW","theme":"t","starred":true,"reachable":true,"order":3,)"
           R"("labels":{"ui":{"name":"UI"},"bug":{"name":"Bug","color":"red","extra":1}},)"
           R"("properties":{"type":{"enabled":true,"values":{"feature":{"name":"Feature"}}},)"
           R"("due":{"enabled":true,"attention_days":3},"start":{"enabled":true},)"
           R"("estimate":{"enabled":true,"system":"duration","values":["s"],"hours_per_day":6,"daysPerWeek":4.5}}})"));
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(read->key, "TW");
  EXPECT_TRUE(read->starred);
  EXPECT_EQ(read->order, 3u);
  ASSERT_EQ(read->labels.size(), 2u);
  EXPECT_EQ(read->labels.begin()->first, "bug");  // by slug
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(read->labels.at("bug"), (project::Label{"Bug", "red"}));
  EXPECT_EQ(read->labels.at("ui"), (project::Label{"UI", "slate"}));
  const project::PropertiesConfig& p = read->properties;
  EXPECT_TRUE(p.type.enabled);
  EXPECT_EQ(p.type.values.at("feature"), (project::Label{"Feature", "slate"}));
  EXPECT_TRUE(p.due.enabled);
  EXPECT_EQ(p.due.attention_days, 3u);
  EXPECT_TRUE(p.start.enabled);
  EXPECT_EQ(p.estimate.system, project::EstimateSystem::kDuration);
  EXPECT_THAT(p.estimate.values, ::testing::ElementsAre("s"));
  EXPECT_EQ(p.estimate.hours_per_day, 6.0);
  EXPECT_EQ(p.estimate.days_per_week, 4.5);

  // The registry writes what it reads back the same.
  auto again = read_project_reference(json(support::dump_json(support::to_sorted(to_json(*read)))));
  ASSERT_TRUE(again.ok()) << again.error().message();
  // Defaults filled in by the first read, such as `slate` for `ui`, are written out and must come
  // back equal.
  EXPECT_EQ(*again, *read);
}

TEST(ProjectReferenceReaderTest, LabelsReadFromArraysToo) {
  EXPECT_EQ(*read_label(json(R"(["Bug"])")), (project::Label{"Bug", "slate"}));
  EXPECT_EQ(refusal(read_label(json(R"([])"))), "invalid length 0, expected struct Label with 2 elements");
}

// Repeats have to be caught during parsing, because the finished Json object holds one value for a
// key. Only keys of records count, that is the entry, its labels, type values and property
// settings: slugs in a map, unknown keys and what lies beneath unknown keys are ignored. The two
// spellings of `attentionDays` are different names here; read_project_reference is what refuses
// that pair.
TEST(RepeatedEntryFieldFinderTest, NotesTheFirstKeyARecordGivesTwice) {
  const std::string entry = R"({"id":"p1","name":"T","rootPath":"/r","theme":"t","reachable":true,)";
  struct RepeatCase {
    std::string name;
    std::string text;
    std::optional<std::string> repeated;
  };
  // In the second row `theme` already stands in the shared prefix, so its repeat comes before the
  // second `key` and is the one reported.
  const RepeatCase cases[] = {
      {"entry key", "[" + entry + R"("order":1,"order":2})" + "]", "order"},
      {"first repeat in the text wins", "[" + entry + R"("key":"A","theme":"u","key":"B"})" + "]", "theme"},
      {"label", "[" + entry + R"("labels":{"bug":{"name":"Bug","color":"red","color":"blue"}}})" + "]", "color"},
      {"type value", "[" + entry + R"("properties":{"type":{"values":{"f":{"name":"F","name":"G"}}}}})" + "]", "name"},
      {"property settings", "[" + entry + R"("properties":{"due":{},"due":{}}})" + "]", "due"},
      {"estimate under its snake_case name",
       "[" + entry + R"("properties":{"estimate":{"hours_per_day":6,"hours_per_day":7}}})" + "]", "hours_per_day"},
      {"start", "[" + entry + R"("properties":{"start":{"enabled":true,"enabled":false}}})" + "]", "enabled"},
      {"a slug twice in a map", "[" + entry + R"("labels":{"x":{"name":"X"},"x":{"name":"Y"}}})" + "]", std::nullopt},
      {"a key no record reads", "[" + entry + R"("extra":1,"extra":2})" + "]", std::nullopt},
      {"inside an object no record reads", "[" + entry + R"("extra":{"name":1,"name":2}})" + "]", std::nullopt},
      {"an alias and its key are two names",
       "[" + entry + R"("properties":{"due":{"attentionDays":1,)" + R"("attention_days":2}}})" + "]", std::nullopt},
      {"an entry outside an array", R"({"id":"a","id":"b"})", std::nullopt},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new finder for each row, as it remembers the repeat it found and would carry it into the
    // next text.
    RepeatedEntryFieldFinder finder;
    // The callback's result tells the parser whether to keep the value, and the depth is not
    // needed. With exceptions off, a malformed text gives a discarded value, which the assertion
    // below catches.
    const Json parsed = Json::parse(
        c.text, [&finder](int, Json::parse_event_t event, Json& value) { return finder.on_event(event, value); },
        /*allow_exceptions=*/false);
    ASSERT_FALSE(parsed.is_discarded()) << c.text;
    EXPECT_EQ(finder.repeated(), c.repeated);
  }
}

}  // namespace
}  // namespace tarnwick::core::model
