// Activity records: reading their headers into events, every refusal, the
// activity order, writing a record and reading it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ticket/records.h"

namespace tarnwick::core::ticket {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Any line above 1 would do here, but it must differ from 1 so that a diagnostic counting from the
// section's own top, and not from the file's, fails these tests.
constexpr uint32_t kSectionLine = 20;
// The header's first line when the section below starts at kSectionLine.
constexpr uint32_t kHeaderLine = kSectionLine + 3;

// An Activity section holding one record with this header and body.
std::string section_with(std::string_view header, std::string_view body = "### You commented") {
  return "## Activity\n\n<!-- tarnwick:event\n" + std::string(header) + "-->\n" + std::string(body) +
         "\n<!-- /tarnwick:event -->\n";
}

// Holds both outputs of one collect_activity call, so a test can check that a refused record left
// no event behind and that an accepted one raised no diagnostic.
struct Collected {
  std::vector<ActivityEvent> activity;
  std::vector<Diagnostic> diagnostics;
};

// Starts from empty vectors on each call. Tests that need results from several sections in one
// list call collect_activity themselves, because it appends to what it is given.
Collected collect(std::string_view section) {
  Collected out;
  collect_activity(section, kSectionLine, out.activity, out.diagnostics);
  return out;
}

// The four required keys and nothing else, so a case can append one optional key and know that a
// refusal comes from that key. It ends in a line feed for that reason, and appended text must
// start at column one unless it continues the actor mapping.
constexpr std::string_view kGoodHeader =
    "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: human\n";

// The reason is only the tail of the expected message; the loop puts "An activity record is
// invalid: " before it. The name serves the trace of a failing case and plays no part in the
// check.
struct RefusalCase {
  std::string name;
  std::string header;
  std::string reason;
};

// Every refusal is expected at the header's first line, even where the fault sits further down, as
// with a bad edited_at after five good lines. ElementsAre with one element also pins that a record
// yields a single diagnostic: the first failing check ends it.
TEST(CollectActivityTest, RefusesABadHeaderWithItsReasonAtTheHeadersLine) {
  const std::vector<RefusalCase> cases = {
      // libfyaml never returns on "%" and a stray byte: the reader must stop it.
      {"not UTF-8", "id: evt_1\n%\xe5\n", "the text is not valid UTF-8"},
      {"tab used for structure", "id: evt_1\n\tkind: comment\n",
       "Frontmatter uses YAML outside the constrained subset: a tab character is used for structure"},
      {"key twice", "id: evt_1\nid: evt_2\n",
       "Frontmatter uses YAML outside the constrained subset: a duplicate key: id"},
      {"alias", "id: *a\n", "Frontmatter uses YAML outside the constrained subset: a YAML alias"},
      {"document marker in a nested block", std::string(kGoodHeader) + "extra:\n  a: 1\n  ---\n",
       "Frontmatter uses YAML outside the constrained subset: more than one YAML document in a single block"},
      {"empty header", "", "invalid type: unit value, expected struct EventHeader"},
      {"header is a sequence", "- id: evt_1\n", "invalid type: sequence, expected struct EventHeader"},
      {"header is a scalar", "just words\n", "invalid type: string \"just words\", expected struct EventHeader"},
      {"actor is a scalar", "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor: human\n",
       "invalid type: string \"human\", expected struct ActorHeader"},
      {"actor left empty", "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n",
       "invalid type: unit value, expected struct ActorHeader"},
      {"change is a scalar", std::string(kGoodHeader) + "changes:\n  - status\n",
       "invalid type: string \"status\", expected struct ChangeHeader"},
      {"change without field", std::string(kGoodHeader) + "changes:\n  - from: todo\n", "missing field `field`"},
      {"missing id", "kind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: human\n", "missing field `id`"},
      {"missing kind", "id: evt_1\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: human\n", "missing field `kind`"},
      {"missing occurred_at", "id: evt_1\nkind: comment\nactor:\n  type: human\n", "missing field `occurred_at`"},
      {"missing actor", "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\n", "missing field `actor`"},
      {"actor without type", "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  id: x\n",
       "missing field `type`"},
      {"blank id", "id: \" \"\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: human\n",
       "id must not be empty"},
      {"occurred_at with an offset",
       "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T11:00:00+02:00\nactor:\n  type: human\n",
       "occurred_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found 2026-07-29T11:00:00+02:00"},
      {"occurred_at a date", "id: evt_1\nkind: comment\noccurred_at: 2026-07-29\nactor:\n  type: human\n",
       "occurred_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found 2026-07-29"},
      {"bad edited_at after a good occurred_at", std::string(kGoodHeader) + "edited_at: yesterday\n",
       "edited_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found yesterday"},
      {"checks run in order: id before times", "id: \"\"\nkind: comment\noccurred_at: never\nactor:\n  type: robot\n",
       "id must not be empty"},
      {"actor type with a capital",
       "id: evt_1\nkind: comment\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: Agent\n",
       "actor type must be one of human, agent, unknown; found Agent"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The default body is well formed, so the header alone decides the result.
    Collected got = collect(section_with(c.header));
    EXPECT_THAT(got.activity, IsEmpty());
    EXPECT_THAT(got.diagnostics,
                ElementsAre(Diagnostic::parse_failed("An activity record is invalid: " + c.reason, kHeaderLine)));
  }
}

// Pins what reading leaves alone and what it drops. The quoted id keeps its trailing space, the
// actor name keeps its outer spaces, and the time keeps its microseconds and its +00:00 offset,
// which counts as UTC. Keys the reader does not know, here role and mood, are ignored and not
// refused.
TEST(CollectActivityTest, ReadsAnAcceptedRecordAsWritten) {
  Collected got = collect(
      section_with("id: \"evt_1 \"\nkind: update\noccurred_at: 2026-07-29T09:00:00.123456+00:00\nedited_at: ~\n"
                   "actor:\n  type: agent\n  id: codex\n  name: \" Codex \"\n  role: reviewer\n"
                   "changes:\n  - field: status\n    from: todo\n    to: done\n  - field: labels\n    to: \"\"\n"
                   "mood: cheerful\n",
                   "\n  ### Codex updated this ticket\n\n  Notes stay.  \n\n"));
  // A fatal assertion, since the lines after it index into activity and would read past the end of
  // an empty vector.
  ASSERT_THAT(got.diagnostics, IsEmpty());
  ASSERT_EQ(got.activity.size(), 1u);
  const ActivityEvent& event = got.activity[0];
  EXPECT_EQ(event.id, "evt_1 ");
  EXPECT_EQ(event.kind, EventKind(EventKind::kUpdate));
  EXPECT_EQ(event.occurred_at, "2026-07-29T09:00:00.123456+00:00");
  // A YAML null, written here as ~, reads as an absent edit time and does not go through the
  // timestamp check.
  EXPECT_EQ(event.edited_at, std::nullopt);
  EXPECT_EQ(event.actor, Actor::agent("codex", " Codex "));
  // An absent side and an empty side are different values: labels has no from at all, while its
  // quoted empty to is a set, empty string.
  EXPECT_THAT(event.changes,
              ElementsAre(FieldChange{"status", "todo", "done"}, FieldChange{"labels", std::nullopt, ""}));
  // The blank lines and the indent before the heading go, and so does the white space after the
  // last word, but the two spaces before "Notes" stay because they are inside the body.
  EXPECT_EQ(event.body, "### Codex updated this ticket\n\n  Notes stay.");
}

// An unknown kind is kept as its text and not refused. Matching is by exact case, so "Comment" is
// not kComment, and an unquoted 42 is taken as the text "42" and not as a number.
TEST(CollectActivityTest, KeepsKindTextsItDoesNotKnow) {
  const std::vector<std::pair<std::string, EventKind>> cases = {
      {"create", EventKind::kCreate},           {"update", EventKind::kUpdate},
      {"comment", EventKind::kComment},         {"external_change", EventKind::kExternalChange},
      {"Comment", EventKind::other("Comment")}, {"\"\"", EventKind::other("")},
      {"42", EventKind::other("42")},
  };
  for (const auto& [written, kind] : cases) {
    SCOPED_TRACE(written);
    Collected got = collect(
        section_with("id: e\nkind: " + written + "\noccurred_at: 2026-07-29T09:00:00Z\nactor:\n  type: unknown\n"));
    // The message looks at diagnostics only when there is one, so a failure without a diagnostic
    // does not index an empty vector.
    ASSERT_EQ(got.activity.size(), 1u) << (got.diagnostics.empty() ? "" : got.diagnostics[0].message);
    EXPECT_EQ(got.activity[0].kind, kind);
  }
}

// The three records are one refused, one good and one without its --> line. The refused record has
// both a blank id and no kind, and the missing field is what gets reported, so required fields are
// checked before their values are.
TEST(CollectActivityTest, ReportsTheUnfinishedRecordFirstAndGoesOn) {
  const std::string section = "## Activity\n\n<!-- tarnwick:event\nid: \"\"\n-->\n<!-- /tarnwick:event -->\n\n" +
                              std::string("<!-- tarnwick:event\n") + std::string(kGoodHeader) +
                              "-->\n### You commented\n<!-- /tarnwick:event -->\n\n<!-- tarnwick:event\nid: late\n";
  // The last record's opening marker is the section's eighteenth line, which gives 20 + 17 = 37. A
  // missing terminator is reported at that marker, while a bad header is reported at the header's
  // first line, 23.
  Collected got = collect(section);
  ASSERT_EQ(got.activity.size(), 1u);
  EXPECT_EQ(got.activity[0].id, "evt_1");
  EXPECT_THAT(
      got.diagnostics,
      ElementsAre(Diagnostic::parse_failed("An activity record is missing its closing --> header terminator",
                                           kSectionLine + 17),
                  Diagnostic::parse_failed("An activity record is invalid: missing field `kind`", kHeaderLine)));
}

// Reading does not remove duplicates or complain about them; code that looks up a record by id has
// to expect more than one match.
TEST(CollectActivityTest, TwoRecordsWithOneIdAreBothRead) {
  const std::string record = "<!-- tarnwick:event\n" + std::string(kGoodHeader) + "-->\n<!-- /tarnwick:event -->\n";
  Collected got = collect("## Activity\n" + record + record);
  EXPECT_EQ(got.activity.size(), 2u);
  EXPECT_THAT(got.diagnostics, IsEmpty());
}

// Sets just the two values the order depends on. Kind, actor and body keep their defaults, so they
// cannot influence an ordering test.
ActivityEvent event_at(std::string id, std::string occurred_at) {
  ActivityEvent event;
  event.id = std::move(id);
  event.occurred_at = std::move(occurred_at);
  return event;
}

// Reduces a list to its ids so that an expected order reads as one line.
std::vector<std::string> ids_of(const std::vector<ActivityEvent>& activity) {
  std::vector<std::string> ids;
  for (const ActivityEvent& event : activity) ids.push_back(event.id);
  return ids;
}

// The instant decides first and the id's bytes break ties. Four events share 09:00, with or
// without a written fraction, and come out as a, ab, b and then the two-byte letter, whose first
// byte 0xc3 is above any ASCII letter. Fractions count: 10:00:00.4 goes before 10:00:00.5. A time
// that cannot be read is placed with the 1970 event, ahead of the real dates, and does not drop
// out of the list.
TEST(ActivityOrderTest, SortsByInstantThenIdBytes) {
  std::vector<ActivityEvent> activity = {
      event_at("b", "2026-07-29T09:00:00Z"),           event_at("late", "2026-07-29T10:00:00.5Z"),
      event_at("ab", "2026-07-29T09:00:00Z"),          event_at("a", "2026-07-29T09:00:00.000Z"),
      event_at("zone", "2026-07-29T10:00:00.4+00:00"), event_at("unreadable", "last tuesday"),
      event_at("epoch", "1970-01-01T00:00:00Z"),       event_at("\xc3\xa9", "2026-07-29T09:00:00Z"),
  };
  sort_activity(activity);
  EXPECT_THAT(ids_of(activity), ElementsAre("epoch", "unreadable", "a", "ab", "b", "\xc3\xa9", "zone", "late"));
}

// Two sections are read into the same vectors, then sorted once. Both hold an e2 at the same
// instant, and the two must stay in reading order, which the differing bodies make visible.
TEST(ActivityOrderTest, IsStableForEqualEventsAndMergesSections) {
  std::vector<ActivityEvent> activity;
  std::vector<Diagnostic> diagnostics;
  auto record = [](std::string_view id, std::string_view at, std::string_view body) {
    return "<!-- tarnwick:event\nid: " + std::string(id) + "\nkind: comment\noccurred_at: " + std::string(at) +
           "\nactor:\n  type: human\n-->\n" + std::string(body) + "\n<!-- /tarnwick:event -->\n";
  };
  // The second call must add to the vector and not replace it, or the first section's events would
  // be lost.
  collect_activity(
      "## Activity\n" + record("e2", "2026-07-29T12:00:00Z", "first") + record("e1", "2026-07-29T08:00:00Z", "x"), 1,
      activity, diagnostics);
  collect_activity(
      "## Activity\n" + record("e2", "2026-07-29T12:00:00Z", "second") + record("e0", "2026-07-30T00:00:00Z", "y"), 30,
      activity, diagnostics);
  sort_activity(activity);
  // e0 comes last although its id is the smallest, because its instant is a day later and the id
  // is looked at only on a tie.
  EXPECT_THAT(ids_of(activity), ElementsAre("e1", "e2", "e2", "e0"));
  EXPECT_EQ(activity[1].body, "first");
  EXPECT_EQ(activity[2].body, "second");
  // Equal instant and id compare as 0 even though the bodies differ, so only a stable sort keeps
  // "first" ahead of "second".
  EXPECT_EQ(compare_activity(activity[1], activity[2]), 0);
  EXPECT_LT(compare_activity(activity[0], activity[1]), 0);
  EXPECT_GT(compare_activity(activity[3], activity[2]), 0);
}

// Passing true as the first argument gives the fixed example id, which lets the whole record be
// compared as text. The actor has no name, so no name line is written, and an empty body leaves no
// blank line under the heading.
TEST(RenderEventTest, WritesTheExampleCreateEvent) {
  EXPECT_EQ(render_event(true, EventKind::kCreate, "2026-07-29T09:12:31.000Z", std::nullopt, {}, Actor::human("local"),
                         "created this ticket", ""),
            "<!-- tarnwick:event\n"
            "id: evt_2c7a90d5\n"
            "kind: create\n"
            "occurred_at: 2026-07-29T09:12:31.000Z\n"
            "actor:\n"
            "  type: human\n"
            "  id: local\n"
            "-->\n"
            "### You created this ticket\n"
            "<!-- /tarnwick:event -->\n");
}

// Shows which values get quotes: "Codex #2" since a space and # would start a comment, "Fix: the
// crash" since a colon and space would start a mapping, and 3 since it would read as a number.
// "bug, ui" stays plain. A side without a value has no line, and the body is trimmed at both ends
// but keeps its inner blank line.
TEST(RenderEventTest, WritesChangesEditTimeAndBody) {
  const std::vector<FieldChange> changes = {
      {"status", "todo", "in_progress"},
      {"labels", std::nullopt, "bug, ui"},
      {"title", "Fix: the crash", std::nullopt},
      {"estimate", "3", "\"5\""},
  };
  EXPECT_EQ(
      render_event(true, EventKind::other("Odd kind"), "2026-07-29T09:12:31.000Z", "2026-07-29T10:00:00.000Z", changes,
                   Actor::agent("codex-7", "Codex #2"), "updated this ticket", "\n  Line one\n\nLine two \n\n"),
      "<!-- tarnwick:event\n"
      "id: evt_2c7a90d5\n"
      "kind: Odd kind\n"
      "occurred_at: 2026-07-29T09:12:31.000Z\n"
      "edited_at: 2026-07-29T10:00:00.000Z\n"
      "actor:\n"
      "  type: agent\n"
      "  id: codex-7\n"
      "  name: \"Codex #2\"\n"
      "changes:\n"
      "  - field: status\n"
      "    from: todo\n"
      "    to: in_progress\n"
      "  - field: labels\n"
      "    to: bug, ui\n"
      "  - field: title\n"
      "    from: \"Fix: the crash\"\n"
      "  - field: estimate\n"
      "    from: \"3\"\n"
      "    to: \"\\\"5\\\"\"\n"
      "-->\n"
      "### Codex #2 updated this ticket\n"
      "\n"
      "Line one\n"
      "\n"
      "Line two\n"
      "<!-- /tarnwick:event -->\n");
}

// Passing false mints an id, so only its shape can be matched: evt_ and eight lowercase hex
// digits. A body of nothing but white space must end in the same text as an empty one, with the
// closing marker right under the heading.
TEST(RenderEventTest, MintsAFreshIdAndTreatsABlankBodyAsEmpty) {
  const std::string a = render_event(false, EventKind::kComment, "2026-07-29T09:00:00.000Z", std::nullopt, {},
                                     Actor::unknown(), "commented", " \n\t\n");
  const std::string b = render_event(false, EventKind::kComment, "2026-07-29T09:00:00.000Z", std::nullopt, {},
                                     Actor::unknown(), "commented", "");
  // MatchesRegex has to match the whole string, so the tail of the pattern takes up the rest of
  // the record.
  EXPECT_THAT(a, MatchesRegex("<!-- tarnwick:event\nid: evt_[0-9a-f]{8}\nkind: comment\n(.|\n)*"));
  EXPECT_NE(a.substr(0, 32), b.substr(0, 32));
  EXPECT_TRUE(a.ends_with("-->\n### Unknown actor commented\n<!-- /tarnwick:event -->\n")) << a;
}

// A human is "You" and an unknown actor is "Unknown actor" whatever name they carry. An agent goes
// by name, then by id, then by "An agent"; an empty name still counts as a name, so it gives empty
// words and not the id.
TEST(RenderEventTest, NamesTheActorInTheHeading) {
  const std::vector<std::pair<Actor, std::string>> cases = {
      {Actor::human("local", "Ada"), "You"},
      {Actor::human(), "You"},
      {Actor::agent("codex-7", "Codex"), "Codex"},
      {Actor::agent("codex-7", ""), ""},
      {Actor::agent("codex-7", std::nullopt), "codex-7"},
      {Actor::agent(std::nullopt, std::nullopt), "An agent"},
      {Actor{ActorType::kUnknown, "someone", "Someone"}, "Unknown actor"},
  };
  for (const auto& [actor, words] : cases) EXPECT_EQ(actor_words(actor), words);
}

// The agent's name holds a line feed followed by the closing marker. In the heading the line feed
// becomes a space, so the marker is not on a line of its own and does not end the record before
// the body. The header still carries the name in full, which is why the actor reads back equal.
TEST(RenderEventTest, KeepsTheHeadingOnOneLine) {
  const Actor actor = Actor::agent("bot", "Bot\n<!-- /tarnwick:event -->");
  const std::string record = render_event(true, EventKind::kComment, "2026-07-29T09:00:00.000Z", std::nullopt, {},
                                          actor, "commented", "Kept inside.");
  EXPECT_NE(record.find("\n### Bot <!-- /tarnwick:event --> commented\n\nKept inside.\n"), std::string::npos) << record;
  Collected got = collect("## Activity\n" + record);
  ASSERT_EQ(got.activity.size(), 1u);
  EXPECT_EQ(got.activity[0].actor, actor);
  EXPECT_EQ(event_prose(got.activity[0].body), "Kept inside.");
}

// What a written record reads back as must be what was written, whatever
// the values hold: the encoder quotes what plain YAML would misread.
TEST(RenderEventTest, ReadsBackAsWritten) {
  // Holds the arguments of render_event that vary; the verb is fixed to "did" because it only
  // reaches the heading.
  struct Case {
    EventKind kind;
    std::string occurred_at;
    std::optional<std::string> edited_at;
    std::vector<FieldChange> changes;
    Actor actor;
    std::string body;
  };
  // The values are chosen to look like something else in plain YAML: a null, a boolean, numbers in
  // several forms, a list item, a comment, a mapping. The bodies have no white space at their
  // ends, since the writer trims it and they would not compare equal.
  const std::vector<Case> cases = {
      {EventKind::kCreate, "2026-07-29T09:00:00.000Z", std::nullopt, {}, Actor::human("local"), ""},
      {EventKind::kComment,
       "2026-07-29T09:00:00.000Z",
       "2026-07-29T09:30:00.000Z",
       {},
       Actor::agent("a: b", "- yes"),
       "Multi\nline\n\n# not a heading"},
      {EventKind::kUpdate,
       "2026-07-29T09:00:00Z",
       std::nullopt,
       {{"status", "todo", "done"},
        {"due", std::nullopt, "2026-09-28"},
        {"estimate", "1:30", "0x10"},
        {"title", "null", "  spaced  "},
        {"labels", "", "#tag"},
        {"description", "line\nbreak\ttab", "\xc3\xa9t\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d"}},
       Actor::unknown(),
       "### fake heading in body"},
      {EventKind::kExternalChange,
       "2026-07-29T09:00:00Z",
       std::nullopt,
       {{"~", "true", "-1.5e3"}},
       Actor{ActorType::kUnknown, "", ""},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.text());
    const std::string record =
        render_event(true, c.kind, c.occurred_at, c.edited_at, c.changes, c.actor, "did", c.body);
    Collected got = collect("## Activity\n\n" + record);
    ASSERT_THAT(got.diagnostics, IsEmpty()) << record;
    ASSERT_EQ(got.activity.size(), 1u);
    const ActivityEvent& event = got.activity[0];
    // The fixed id is expected because render_event was asked for the example id.
    EXPECT_EQ(event.id, kExampleEventId);
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.occurred_at, c.occurred_at);
    EXPECT_EQ(event.edited_at, c.edited_at);
    EXPECT_EQ(event.actor, c.actor);
    EXPECT_EQ(event.changes, c.changes);
    // The prose is the body without its heading, so the case whose body starts with "### fake
    // heading" shows that only one heading line is dropped.
    EXPECT_EQ(event_prose(event.body), c.body.empty() ? "" : c.body);
  }
}

// Only the first line can be the heading, and a leading # is enough to make it one: "#hashtag
// first" is dropped. In the last case the first line is empty, so the ### line below it stays and
// just the blank line is trimmed.
TEST(EventProseTest, DropsTheHeadingLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"### You commented", ""},
      {"### You commented\n\n  Hello there  \n", "Hello there"},
      {"Hello without heading ", "Hello without heading"},
      {"#hashtag first\nrest", "rest"},
      {"", ""},
      {"\n### late heading", "### late heading"},
  };
  for (const auto& [body, prose] : cases) EXPECT_EQ(event_prose(body), prose) << body;
}

}  // namespace
}  // namespace tarnwick::core::ticket
