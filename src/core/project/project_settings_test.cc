/*
 * Checks the setters of ProjectDocument by comparing whole file texts, so a change to a line that
 * an edit should leave alone fails just as a wrong value does. Most tests are tables run through
 * two helpers: expect_edits takes a file, an edit and the text expected afterwards, and
 * expect_refusals takes a file, an edit and the message expected. Both parse the starting text
 * anew for each case, so cases share no document and can stand in any order. The last test calls
 * EstimateSystem::parse directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/project/project_document.h"

namespace tarnwick::core::project {
namespace {

using ticket::Property;

// Ends with `created_at`, the first anchor for both `labels` and `properties`. A test appends its
// own lines to choose which anchors the file has, and so where a missing block is expected to go.
const std::string kHead =
    "format: tarnwick.project/v1\n"
    "id: 7c9e6679-7425-40de-944b-e07fc1f90ae7\n"
    "name: Demo\n"
    "key: TW\n"
    "theme: indigo\n"
    "created_at: 2026-07-29T09:12:31Z\n";
// Both maps are present but empty and in flow style. Adding a label has to turn `labels: {}` into
// a block, and removing the only label has to bring this same text back.
const std::string kFresh = kHead + "people: {}\nlabels: {}\n";

// A hand-kept file: comments, an extra key, a label without colour.
const std::string kKept =
    "# settings\n"
    "format: tarnwick.project/v1\n"
    "id: x\n"
    "name: Kept   # the team's name\n"
    "key: KP\n"
    "created_at: 2026-07-29T09:12:31Z\n"
    "labels:\n"
    "  ux:\n"
    "    name: UX\n"
    "    color: pink   # bright\n"
    "  api:\n"
    "    name: API\n"
    "\n"
    "owner: platform   # not read by Tarnwick\n";

// Moves the document out of the Checked, so the caller owns one it can edit without touching
// another case. A starting text that does not parse is reported here with the reader's Diagnostic.
ProjectDocument parsed(const std::string& text) {
  auto document = ProjectDocument::parse(text);
  EXPECT_TRUE(document.ok()) << document.diagnostic();
  return std::move(document).value();
}

using Edit = std::function<error::Checked<std::string>(ProjectDocument&)>;

// One edit that must succeed. `before` and `after` are complete files and not fragments, because
// the comparison also covers the order, blank lines and comments around the changed key.
struct EditCase {
  std::string name;
  std::string before;
  Edit edit;
  std::string after;
};

// Runs the table for edits that must succeed. The assertions stand on the same lines for every
// case, so the SCOPED_TRACE name is what tells a reader which case failed.
void expect_edits(const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectDocument document = parsed(c.before);
    error::Checked<std::string> got = c.edit(document);
    // An ASSERT leaves this function at once, so a refused edit also ends the remaining cases of
    // the table. It has to come before `*got`, which holds a text only on success.
    ASSERT_TRUE(got.ok()) << got.diagnostic();
    EXPECT_EQ(*got, c.after);
    // edit() returns the rendered text and stores the mapping it came from. The two must agree, or
    // a caller that saves the returned text would hold a document that differs from its file.
    EXPECT_EQ(document.text(), c.after);
    // The typed view always agrees with what the new text reads to.
    EXPECT_EQ(document.project(), parsed(c.after).project());
  }
}

struct RefusalCase {
  std::string name;
  std::string before;
  Edit edit;
  std::string message;
};

// The counterpart for edits that must be refused. ProjectDocument::edit works on copies of its
// mapping and Project and stores them only at the end; the last two checks fail if part of a
// refused change stays behind.
void expect_refusals(const std::vector<RefusalCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectDocument document = parsed(c.before);
    // A copy taken before the edit, so the later comparison is with the old values and not with
    // the object the edit works on.
    const Project before = document.project();
    error::Checked<std::string> got = c.edit(document);
    ASSERT_FALSE(got.ok()) << *got;
    // Compares the whole Diagnostic and not just the message. parse_failed with a message and no
    // line is how refuse() builds the setters' own refusals.
    EXPECT_EQ(got.diagnostic(), Diagnostic::parse_failed(c.message));
    EXPECT_EQ(document.text(), c.before);
    EXPECT_EQ(document.project(), before);
  }
}

// Builds names at a length limit and just past it. The unit may be longer than one byte: 120 times
// `é` is 240 bytes of UTF-8 but 120 characters, so a limit that counted bytes would refuse it.
std::string repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Both setters go through set_scalar, which takes no anchors: an existing line is replaced whole,
// and a missing key goes to the end of the file. A rename in kKept therefore drops `# the team's
// name` but keeps `# bright` on its own line, and the first theme lands after `owner`.
TEST(SetNameAndTheme, ReplaceOnlyTheirLine) {
  const std::string long_name = repeated("é", 120);
  expect_edits({
      {"padded name is trimmed", kFresh, [](auto& d) { return d.set_name("  Renamed  "); },
       "format: tarnwick.project/v1\nid: 7c9e6679-7425-40de-944b-e07fc1f90ae7\nname: Renamed\nkey: TW\n"
       "theme: indigo\ncreated_at: 2026-07-29T09:12:31Z\npeople: {}\nlabels: {}\n"},
      {"120 characters", kFresh, [&](auto& d) { return d.set_name(long_name); },
       "format: tarnwick.project/v1\nid: 7c9e6679-7425-40de-944b-e07fc1f90ae7\nname: " + long_name +
           "\nkey: TW\ntheme: indigo\ncreated_at: 2026-07-29T09:12:31Z\npeople: {}\nlabels: {}\n"},
      {"a name that needs quotes", kFresh, [](auto& d) { return d.set_name("yes"); },
       "format: tarnwick.project/v1\nid: 7c9e6679-7425-40de-944b-e07fc1f90ae7\nname: \"yes\"\nkey: TW\n"
       "theme: indigo\ncreated_at: 2026-07-29T09:12:31Z\npeople: {}\nlabels: {}\n"},
      {"theme clay", kFresh, [](auto& d) { return d.set_theme("clay"); },
       "format: tarnwick.project/v1\nid: 7c9e6679-7425-40de-944b-e07fc1f90ae7\nname: Demo\nkey: TW\n"
       "theme: clay\ncreated_at: 2026-07-29T09:12:31Z\npeople: {}\nlabels: {}\n"},
      {"a missing theme goes at the end", kKept, [](auto& d) { return d.set_theme("clay"); }, kKept + "theme: clay\n"},
      {"the name line's comment goes with it", kKept, [](auto& d) { return d.set_name("Kept too"); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept too\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  ux:\n    name: UX\n    color: pink   # bright\n"
       "  api:\n    name: API\n\nowner: platform   # not read by Tarnwick\n"},
  });
  const std::string kNameRule = "A project name is a single line of 1 to 120 characters";
  // Each name breaks the rule at a different point: 121 characters is one too many, a blank name
  // trims to a count of 0, and the name with a line feed has an allowed length of 3 and is refused
  // for the line feed alone. A theme is not trimmed or shortened; the whole value is refused and
  // quoted in the message.
  expect_refusals({
      {"121 characters", kFresh, [](auto& d) { return d.set_name(repeated("x", 121)); }, kNameRule},
      {"blank", kFresh, [](auto& d) { return d.set_name(" \t "); }, kNameRule},
      {"line feed", kFresh, [](auto& d) { return d.set_name("a\nb"); }, kNameRule},
      {"theme with a blank", kFresh, [](auto& d) { return d.set_theme("dark blue"); },
       "theme is a preset id without whitespace; found \"dark blue\""},
      {"empty theme", kFresh, [](auto& d) { return d.set_theme(""); },
       "theme is a preset id without whitespace; found \"\""},
  });
}

TEST(Labels, EditOnlyTheLabelsBlock) {
  const std::string without_labels = kHead + "people: {}\n";
  // Without `people` the only anchor left is `created_at`, so the new block must go between it and
  // `extra` and not at the end of the file.
  const std::string without_people = kHead + "extra: 1\n";
  // The block that one added label produces, with the name above the colour because add_entry sets
  // them in that order.
  const std::string security = "labels:\n  security:\n    name: Security\n    color: blue\n";
  // In kKept a blank line parts `labels` from `owner`, and a new label has to go above it to stay
  // with its block. An update rewrites the line of each value it is given, changed or not: giving
  // `pink` again drops `# bright`, while a rename without a colour keeps it. Removing the only
  // label leaves `labels: {}` and not a key without a value.
  expect_edits({
      {"add to an empty flow mapping", kFresh, [](auto& d) { return d.add_label("security", "Security", "blue"); },
       kHead + "people: {}\n" + security},
      {"add inserts after people", kHead + "people: {}\nextra: 1\n",
       [](auto& d) { return d.add_label("security", " Security ", "blue"); },
       kHead + "people: {}\n" + security + "extra: 1\n"},
      {"add inserts after created_at without people", without_people,
       [](auto& d) { return d.add_label("security", "Security", "blue"); }, kHead + security + "extra: 1\n"},
      {"add keeps the other labels and comments", kKept, [](auto& d) { return d.add_label("bug", "Bug", "red"); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept   # the team's name\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  ux:\n    name: UX\n    color: pink   # bright\n"
       "  api:\n    name: API\n  bug:\n    name: Bug\n    color: red\n\nowner: platform   # not read by Tarnwick\n"},
      {"update the name only", kKept, [](auto& d) { return d.update_label("ux", "User experience", std::nullopt); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept   # the team's name\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  ux:\n    name: User experience\n    color: pink   # bright\n"
       "  api:\n    name: API\n\nowner: platform   # not read by Tarnwick\n"},
      {"update adds a missing colour", kKept, [](auto& d) { return d.update_label("api", std::nullopt, "teal"); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept   # the team's name\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  ux:\n    name: UX\n    color: pink   # bright\n"
       "  api:\n    name: API\n    color: teal\n\nowner: platform   # not read by Tarnwick\n"},
      {"update with the current values still writes", kKept, [](auto& d) { return d.update_label("ux", "UX", "pink"); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept   # the team's name\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  ux:\n    name: UX\n    color: pink\n"
       "  api:\n    name: API\n\nowner: platform   # not read by Tarnwick\n"},
      {"remove one", kKept, [](auto& d) { return d.remove_label("ux"); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept   # the team's name\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  api:\n    name: API\n\nowner: platform   # not read by "
       "Tarnwick\n"},
      {"remove the last", kHead + "people: {}\n" + security, [](auto& d) { return d.remove_label("security"); },
       kFresh},
  });
  // The label kind has an empty prefix, so the message starts with the rule itself. The cases
  // append the slug as debug_quoted writes it, quotes included.
  const std::string kSlugRule =
      "A label slug is lowercase letters and digits, optionally separated by - or _, starting with a letter; found ";
  const std::string kNameRule = "A label name is a single line of 1 to 60 characters";
  // Some cases fix the order of the checks, which decides the message when more than one thing is
  // wrong. add_entry looks at the form of the slug, then whether it is taken, then the name, then
  // the colour, so `ux` with an empty name is reported as taken. update_entry looks for the entry
  // first, so `nope` with nothing to change is reported as undefined.
  expect_refusals({
      {"capital slug", kFresh, [](auto& d) { return d.add_label("Bug", "Bug", "red"); }, kSlugRule + "\"Bug\""},
      {"digit first", kFresh, [](auto& d) { return d.add_label("1st", "First", "red"); }, kSlugRule + "\"1st\""},
      {"empty slug", kFresh, [](auto& d) { return d.add_label("", "Empty", "red"); }, kSlugRule + "\"\""},
      {"slug in use before a bad name", kKept, [](auto& d) { return d.add_label("ux", "", "red"); },
       "The label ux is already defined in this project"},
      {"bad name", kFresh, [](auto& d) { return d.add_label("bug", repeated("x", 61), "red"); }, kNameRule},
      {"bad colour", kFresh, [](auto& d) { return d.add_label("bug", "Bug", "dark red"); },
       "A label color is a preset id without whitespace; found \"dark red\""},
      {"update of an unknown slug comes first", kKept,
       [](auto& d) { return d.update_label("nope", std::nullopt, std::nullopt); },
       "This project defines no label nope"},
      {"update with nothing", kKept, [](auto& d) { return d.update_label("ux", std::nullopt, std::nullopt); },
       "A label edit has to change something"},
      {"update with a bad name", kKept, [](auto& d) { return d.update_label("ux", "a\nb", "red"); }, kNameRule},
      {"update with a bad colour", kKept, [](auto& d) { return d.update_label("ux", "UX", ""); },
       "A label color is a preset id without whitespace; found \"\""},
      {"remove unknown", kKept, [](auto& d) { return d.remove_label("bug"); }, "This project defines no label bug"},
      // Keys the line editor cannot address: editing them would add a second
      // entry, removing them would leave them in the file.
      {"update a key with a colon inside", kHead + "labels:\n  b:ug:\n    name: Bug\n",
       [](auto& d) { return d.update_label("b:ug", "Bug", std::nullopt); }, "This project defines no label b:ug"},
      {"remove a quoted key holding a colon", kHead + "labels:\n  \"a: b\":\n    name: AB\n",
       [](auto& d) { return d.remove_label("a: b"); }, "This project defines no label a: b"},
  });
}

// Type values go through the same add_entry, update_entry and remove_entry as labels. What differs
// is the key path, the anchors, the wording and the map in the Project, so a change to the shared
// functions has to hold for both tests.
TEST(TypeValues, EditUnderProperties) {
  const std::string bug = "properties:\n  type:\n    values:\n      bug:\n        name: Bug\n        color: red\n";
  // `labels` is the last anchor in kFresh, so `properties` follows it. Removing the only value
  // leaves `values: {}`, and that key matters: set_property_enabled seeds the default types only
  // when `values` is absent, so a project that removed its last type does not get the defaults
  // back when the property is switched on.
  expect_edits({
      {"add creates properties after labels", kFresh, [](auto& d) { return d.add_type_value("bug", "Bug", "red"); },
       kFresh + bug},
      {"add does not switch the property on", kFresh + "properties:\n  type:\n    enabled: false\n",
       [](auto& d) { return d.add_type_value("bug", "Bug", "red"); },
       kFresh + "properties:\n  type:\n    enabled: false\n    values:\n      bug:\n        name: Bug\n"
                "        color: red\n"},
      {"update the colour only", kFresh + bug, [](auto& d) { return d.update_type_value("bug", std::nullopt, "rose"); },
       kFresh + "properties:\n  type:\n    values:\n      bug:\n        name: Bug\n        color: rose\n"},
      {"remove the last", kFresh + bug, [](auto& d) { return d.remove_type_value("bug"); },
       kFresh + "properties:\n  type:\n    values: {}\n"},
  });
  // The slug message is the type prefix and the label rule joined unchanged, hence the capital A
  // in mid-sentence. Name and colour refusals say `label` for a type as well, because both kinds
  // share validated_label_name and check_color. The label `ux` does not count as a type, since
  // types are looked up in `properties.type.values`.
  expect_refusals({
      {"bad slug", kFresh, [](auto& d) { return d.add_type_value("Bug", "Bug", "red"); },
       "A type slug is a label slug, so A label slug is lowercase letters and digits, optionally separated by - or _, "
       "starting with a letter; found \"Bug\""},
      {"slug in use", kFresh + bug, [](auto& d) { return d.add_type_value("bug", "Bug", "red"); },
       "The type bug is already defined in this project"},
      {"a label is no type", kKept, [](auto& d) { return d.update_type_value("ux", "UX", std::nullopt); },
       "This project defines no type ux"},
      {"update with nothing", kFresh + bug,
       [](auto& d) { return d.update_type_value("bug", std::nullopt, std::nullopt); },
       "A type edit has to change something"},
      {"bad name", kFresh + bug, [](auto& d) { return d.update_type_value("bug", "  ", std::nullopt); },
       "A label name is a single line of 1 to 60 characters"},
      {"bad colour", kFresh, [](auto& d) { return d.add_type_value("bug", "Bug", "a\tb"); },
       "A label color is a preset id without whitespace; found \"a\\tb\""},
      {"remove unknown", kFresh, [](auto& d) { return d.remove_type_value("bug"); },
       "This project defines no type bug"},
  });
}

TEST(EstimateSettings, ScaleSystemConversionAndWindow) {
  // Camel-case keys are removed before the new ones are set. In the conversion case that leaves
  // only `system`, and the snake-case keys are added after it, not in the places of the old ones.
  // An `attention_days` line that already exists is replaced where it stands. The window has no
  // range check of its own: 0 and 4294967295, the two ends of uint32_t, are both written.
  expect_edits({
      {"scale", kFresh,
       [](auto& d) {
         // kFresh has none of `properties`, `estimate` and `values`, so a single set_path has to
         // create all three levels. The sizes come out one to a line, while an empty scale is
         // written as `[]`.
         return d.set_tshirt_scale({"s", "m", "l"});
       },
       kFresh + "properties:\n  estimate:\n    values:\n      - s\n      - m\n      - l\n"},
      {"empty scale", kFresh, [](auto& d) { return d.set_tshirt_scale({}); },
       kFresh + "properties:\n  estimate:\n    values: []\n"},
      {"scale set while another system is chosen", kFresh + "properties:\n  estimate:\n    system: duration\n",
       [](auto& d) { return d.set_tshirt_scale({"xl"}); },
       kFresh + "properties:\n  estimate:\n    system: duration\n    values:\n      - xl\n"},
      {"system", kFresh + "properties:\n  estimate:\n    values: [s, m]\n",
       [](auto& d) { return d.set_estimate_system(EstimateSystem::kFibonacci); },
       kFresh + "properties:\n  estimate:\n    values: [s, m]\n    system: fibonacci\n"},
      {"conversion at the bounds", kFresh, [](auto& d) { return d.set_estimate_conversion(24, 7); },
       kFresh + "properties:\n  estimate:\n    hours_per_day: 24\n    days_per_week: 7\n"},
      {"conversion with fractions", kFresh, [](auto& d) { return d.set_estimate_conversion(7.5, 4.5); },
       kFresh + "properties:\n  estimate:\n    hours_per_day: 7.5\n    days_per_week: 4.5\n"},
      {"attention window of 0", kFresh, [](auto& d) { return d.set_attention_days(0); },
       kFresh + "properties:\n  due:\n    attention_days: 0\n"},
      // A key read under both spellings would make the file unreadable.
      {"conversion replaces camel-case spellings",
       kFresh + "properties:\n  estimate:\n    hoursPerDay: 6\n    system: duration\n    daysPerWeek: 4\n",
       [](auto& d) { return d.set_estimate_conversion(7, 5); },
       kFresh + "properties:\n  estimate:\n    system: duration\n    hours_per_day: 7\n    days_per_week: 5\n"},
      {"attention window replaces a camel-case spelling", kFresh + "properties:\n  due:\n    attentionDays: 3\n",
       [](auto& d) { return d.set_attention_days(5); }, kFresh + "properties:\n  due:\n    attention_days: 5\n"},
      {"attention window replaces the old value", kFresh + "properties:\n  due:\n    attention_days: 3\n",
       [](auto& d) { return d.set_attention_days(4294967295u); },
       kFresh + "properties:\n  due:\n    attention_days: 4294967295\n"},
  });
  const std::string kSlugRule =
      "An estimate size is a slug, so A label slug is lowercase letters and digits, optionally separated by - or _, "
      "starting with a letter; found ";
  // NaN and infinity fail the isfinite test in check_length. The messages below expect them
  // spelled `NaN` and `inf`, as number_text writes them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string kDay = "A working day is more than none of one and no more than 24; found ";
  const std::string kWeek = "A working week is more than none of one and no more than 7; found ";
  // The range excludes 0 and includes its upper bound: 24 and 7 are accepted above, while 0, 24.5
  // and 7.5 are refused here. Hours are checked before days, so 25 with 9 names only the working
  // day, and 0.5 with 0 passes the first check and is refused for the week.
  expect_refusals({
      {"capital size", kFresh,
       [](auto& d) {
         // The first two sizes are valid and the third is refused. The scale is written only after
         // the loop has passed every size, so `xs` and `s` are not kept either.
         return d.set_tshirt_scale({"xs", "s", "XL"});
       },
       kSlugRule + "\"XL\""},
      {"repeated size", kFresh,
       [](auto& d) {
         // The second `s` cannot be inserted into the set of sizes already seen, and that gives
         // the refusal. The message names the size without quotes, unlike the slug refusal.
         return d.set_tshirt_scale({"s", "m", "s"});
       },
       "The size s is already on this project's scale"},
      {"hours 24.5", kFresh, [](auto& d) { return d.set_estimate_conversion(24.5, 5); }, kDay + "24.5"},
      {"hours 0", kFresh, [](auto& d) { return d.set_estimate_conversion(0, 5); }, kDay + "0"},
      {"hours -1", kFresh, [](auto& d) { return d.set_estimate_conversion(-1, 5); }, kDay + "-1"},
      {"hours NaN", kFresh, [=](auto& d) { return d.set_estimate_conversion(nan, 5); }, kDay + "NaN"},
      {"hours before days", kFresh, [=](auto& d) { return d.set_estimate_conversion(25, 9); }, kDay + "25"},
      {"days 7.5", kFresh, [](auto& d) { return d.set_estimate_conversion(8, 7.5); }, kWeek + "7.5"},
      {"days inf", kFresh, [=](auto& d) { return d.set_estimate_conversion(8, inf); }, kWeek + "inf"},
      {"hours 0.5 pass, days 0 do not", kFresh, [](auto& d) { return d.set_estimate_conversion(0.5, 0); }, kWeek + "0"},
  });
}

// Whether defaults are seeded depends on the `values` key being absent from the file, not on the
// property having been on before or on the list having entries. Due and start have nothing to
// seed, so switching them writes only their `enabled` line.
TEST(SetPropertyEnabled, SeedsDefaultsOnlyTheFirstTime) {
  // The order is that of kDefaultTypes, which the setter writes one entry after another, so a
  // change to that table has to be made here too.
  const std::string types =
      "properties:\n  type:\n    enabled: true\n    values:\n"
      "      bug:\n        name: Bug\n        color: red\n"
      "      feature:\n        name: Feature\n        color: cyan\n"
      "      chore:\n        name: Chore\n        color: gray\n"
      "      docs:\n        name: Docs\n        color: blue\n"
      "      spike:\n        name: Spike\n        color: purple\n";
  // `system: tshirt` appears although kFresh names no system. The setter writes the one the typed
  // config holds, here the default, and then the sizes.
  const std::string sizes =
      "properties:\n  estimate:\n    enabled: true\n    system: tshirt\n    values:\n"
      "      - xs\n      - s\n      - m\n      - l\n      - xl\n";
  std::string types_off = types;
  // The first `true` in the text is the value of `enabled`, and 4 is its length, so the result
  // differs from `types` in that line alone.
  types_off.replace(types_off.find("true"), 4, "false");
  // Seeding the sizes does not depend on the system: with `duration` chosen the five sizes are
  // still written and the system stays. With `values: []` present only the `enabled` line is
  // added, so no `system` line appears either. In kKept the new block goes below the blank line
  // after `labels`, directly above `owner`, whereas a new label goes above that blank line.
  expect_edits({
      {"due on", kFresh, [](auto& d) { return d.set_property_enabled(Property::kDue, true); },
       kFresh + "properties:\n  due:\n    enabled: true\n"},
      {"start on then off keeps the block", kFresh + "properties:\n  start:\n    enabled: true\n",
       [](auto& d) { return d.set_property_enabled(Property::kStart, false); },
       kFresh + "properties:\n  start:\n    enabled: false\n"},
      {"type on writes the default values", kFresh,
       [](auto& d) { return d.set_property_enabled(Property::kType, true); }, kFresh + types},
      {"type off changes only its line", kFresh + types,
       [](auto& d) { return d.set_property_enabled(Property::kType, false); }, kFresh + types_off},
      {"type on again adds nothing", kFresh + types_off,
       [](auto& d) { return d.set_property_enabled(Property::kType, true); }, kFresh + types},
      {"an empty values key is left alone", kFresh + "properties:\n  type:\n    values: {}\n",
       [](auto& d) { return d.set_property_enabled(Property::kType, true); },
       kFresh + "properties:\n  type:\n    values: {}\n    enabled: true\n"},
      {"estimate on writes the system and sizes", kFresh,
       [](auto& d) { return d.set_property_enabled(Property::kEstimate, true); }, kFresh + sizes},
      {"estimate on keeps the chosen system", kFresh + "properties:\n  estimate:\n    system: duration\n",
       [](auto& d) { return d.set_property_enabled(Property::kEstimate, true); },
       kFresh + "properties:\n  estimate:\n    system: duration\n    enabled: true\n    values:\n"
                "      - xs\n      - s\n      - m\n      - l\n      - xl\n"},
      {"estimate on with sizes already set", kFresh + "properties:\n  estimate:\n    values: []\n",
       [](auto& d) { return d.set_property_enabled(Property::kEstimate, true); },
       kFresh + "properties:\n  estimate:\n    values: []\n    enabled: true\n"},
      {"extra keys and comments elsewhere survive", kKept,
       [](auto& d) { return d.set_property_enabled(Property::kDue, true); },
       "# settings\nformat: tarnwick.project/v1\nid: x\nname: Kept   # the team's name\nkey: KP\n"
       "created_at: 2026-07-29T09:12:31Z\nlabels:\n  ux:\n    name: UX\n    color: pink   # bright\n"
       "  api:\n    name: API\n\nproperties:\n  due:\n    enabled: true\nowner: platform   # not read by Tarnwick\n"},
  });
}

// Hand-written forms where the lines the editor changes are not what the YAML
// reader reads: the edit is refused instead of writing a file that does not
// read, or one that reads to other settings than those reported as set.
TEST(SettingsEdits, RefuseWhatWouldNotReadBack) {
  // The message edit() gives when the rendered text does not parse, or parses to a Project other
  // than the one the setter built.
  const std::string kCannot =
      "This change cannot be written into .tarnwick/tarnwick.yaml as the file stands; edit the file by hand";
  // In both files the setter finishes its work on the copies, and the refusal comes from edit()
  // reading the rendered text back. In the second, YAML takes `estimate::` as a key named
  // `estimate:`, so the `hours_per_day` below it is not a setting of `estimate`. The helper then
  // confirms that the document still holds the hand-written text.
  expect_refusals({
      {"a flow value on the line below its key", kFresh + "properties:\n {}\n",
       [](auto& d) { return d.set_property_enabled(Property::kDue, true); }, kCannot},
      {"a nested key ending in a colon", kFresh + "properties:\n  estimate::\n    hours_per_day: 6\n",
       [](auto& d) { return d.set_property_enabled(Property::kEstimate, true); }, kCannot},
  });
}

// The match is exact, with no trimming, no folding of case and no default for an empty text. The
// file reader passes a string scalar to this same parse, so these rules also decide which `system`
// values a project file may hold.
TEST(EstimateSystemParse, TakesExactlyTheThreeWords) {
  EXPECT_EQ(EstimateSystem::parse("tshirt"), EstimateSystem::kTshirt);
  EXPECT_EQ(EstimateSystem::parse("fibonacci"), EstimateSystem::kFibonacci);
  EXPECT_EQ(EstimateSystem::parse("duration"), EstimateSystem::kDuration);
  // The near misses are a capital letter, a blank on either side, nothing at all, and an ordinary
  // word that names no system.
  for (const char* text : {"Duration", " tshirt", "tshirt ", "", "points"}) {
    EXPECT_EQ(EstimateSystem::parse(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace tarnwick::core::project
