#include "registry/registry_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/name_order.h"
#include "support/utf8.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::registry {
namespace {

using core::model::ProjectReference;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::source_path;

ProjectReference plain_entry(std::string id, std::string name) {
  ProjectReference entry;
  entry.id = std::move(id);
  entry.name = std::move(name);
  entry.root_path = "/work/" + entry.name;
  entry.key = "TW";
  entry.theme = "indigo";
  return entry;
}

// Two entries as the golden file holds them: one bare, one with labels and
// every property switched on.
Entries golden_entries() {
  ProjectReference first = plain_entry("7b0f1f0e-8a53-4c1e-9d6a-3f1c2b4a5e60", "Tarnwick");
  ProjectReference second = plain_entry("c3d2e1f0-1111-4222-8333-444455556666", "Ünïcode \"quoted\"");
  second.key = "UNI";
  second.theme = "plum";
  second.starred = true;
  second.order = 1;
  second.labels["bug"] = {"Bug", "red"};
  second.labels["ux"] = {"UX", "slate"};
  second.properties.type.enabled = true;
  second.properties.type.values["feature"] = {"Feature", "green"};
  second.properties.due.enabled = true;
  second.properties.due.attention_days = 3;
  second.properties.start.enabled = true;
  second.properties.estimate.enabled = true;
  second.properties.estimate.values = {"s", "m", "l"};
  second.properties.estimate.hours_per_day = 7.5;
  return {first, second};
}

TEST(RegistryFile, WritesTheGoldenFormByteForByte) {
  Result<std::string> empty = render_registry({});
  ASSERT_THAT(empty, IsOk());
  EXPECT_EQ(*empty, "[]");

  Result<std::string> bytes = render_registry(golden_entries());
  ASSERT_THAT(bytes, IsOk());
  EXPECT_EQ(*bytes, read_file(source_path("tests/testdata/registry/two_entries.json")));
}

TEST(RegistryFile, ReadsTheGoldenFormBack) {
  auto entries = parse_registry(read_file(source_path("tests/testdata/registry/two_entries.json")));
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  EXPECT_EQ(*entries, golden_entries());
}

TEST(RegistryFile, FillsDefaultsAndSkipsUnknownKeys) {
  auto entries =
      parse_registry(R"([{"id":"a","name":"A","rootPath":"/a","theme":"clay","reachable":false,"extra":{"x":1}},)"
                     R"({"id":"b","name":"B","rootPath":"/b","theme":"clay","reachable":true,"order":0,)"
                     R"("labels":{"l":{"name":"L"}},"properties":{"due":{"attention_days":9},)"
                     R"("estimate":{"system":"duration","hours_per_day":6,"days_per_week":4}}}])");
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  ASSERT_EQ(entries->size(), 2u);
  // "b" carries an order, so it comes first.
  const ProjectReference& b = (*entries)[0];
  const ProjectReference& a = (*entries)[1];
  EXPECT_EQ(b.id, "b");
  EXPECT_EQ(b.labels.at("l").color, "slate");
  EXPECT_EQ(b.properties.due.attention_days, 9u);
  EXPECT_EQ(b.properties.estimate.system, core::project::EstimateSystem::kDuration);
  EXPECT_EQ(b.properties.estimate.hours_per_day, 6);
  EXPECT_EQ(b.properties.estimate.days_per_week, 4);
  EXPECT_EQ(a.key, "");
  EXPECT_FALSE(a.starred);
  EXPECT_TRUE(a.reachable) << "every loaded entry is reachable";
  EXPECT_EQ(a.order, 1u);
  EXPECT_TRUE(a.labels.empty());
  EXPECT_EQ(a.properties, core::project::PropertiesConfig{});
}

std::string entry_text(std::string_view name, std::string_view order_member) {
  std::string text = R"({"id":")" + std::string(name) + R"(","name":")" + std::string(name) +
                     R"(","rootPath":"/p","theme":"indigo","reachable":true)";
  if (!order_member.empty()) text += "," + std::string(order_member);
  return text + "}";
}

std::vector<std::string> names_of(const Entries& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

TEST(RegistryFile, ArrangesEntriesByOrderThenByName) {
  struct Case {
    std::string name;
    std::vector<std::string> elements;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"order values first, ascending, then the rest",
       {entry_text("five", R"("order":5)"), entry_text("none", ""), entry_text("two", R"("order":2)")},
       {"two", "five", "none"}},
      {"equal order values keep file order",
       {entry_text("b", R"("order":1)"), entry_text("a", R"("order":1)"), entry_text("c", R"("order":0)")},
       {"c", "b", "a"}},
      {"names differing only in case: the greater bytes first",
       {entry_text("beta", ""), entry_text("Alpha", ""), entry_text("alpha", "")},
       {"alpha", "Alpha", "beta"}},
      {"non-ASCII names by their lower-cased bytes",
       {entry_text("Zebra", ""), entry_text("Éclair", ""), entry_text("apple", ""), entry_text("ÄRGER", ""),
        entry_text("éclair", "")},
       {"apple", "Zebra", "ÄRGER", "éclair", "Éclair"}},
      {"an order of null is no number, so the file is invalid",
       {entry_text("late", ""), entry_text("nulled", R"("order":null)")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[";
    for (size_t i = 0; i < c.elements.size(); ++i) text += (i ? "," : "") + c.elements[i];
    text += "]";
    auto entries = parse_registry(text);
    if (c.expected.empty()) {
      EXPECT_FALSE(entries.ok());
      continue;
    }
    ASSERT_TRUE(entries.ok()) << entries.error().message();
    EXPECT_EQ(names_of(*entries), c.expected);
    for (size_t i = 0; i < entries->size(); ++i) EXPECT_EQ((*entries)[i].order, i);
  }
}

TEST(RegistryFile, DescribesWhyAFileIsInvalid) {
  const std::string good = entry_text("a", "");
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"top level is an object", "{}", "invalid type: map, expected a sequence"},
      {"entry lacking theme", R"([{"id":"a","name":"a","rootPath":"/p","reachable":true}])", "missing field `theme`"},
      {"entry lacking reachable", R"([{"id":"a","name":"a","rootPath":"/p","theme":"t"}])",
       "missing field `reachable`"},
      {"key given twice in an entry",
       R"([{"id":"a","name":"a","name":"b","rootPath":"/p","theme":"t","reachable":true}])", "duplicate field `name`"},
      {"key given twice in a label",
       R"([{"id":"a","name":"a","rootPath":"/p","theme":"t","reachable":true,)"
       R"("labels":{"x":{"name":"X","name":"Y"}}}])",
       "duplicate field `name`"},
      {"a field under both of its names",
       R"([{"id":"a","name":"a","rootPath":"/p","theme":"t","reachable":true,)"
       R"("properties":{"due":{"attentionDays":1,"attention_days":2}}}])",
       "duplicate field `attentionDays`"},
      {"wrong type", R"([{"id":"a","name":"a","rootPath":"/p","theme":"t","reachable":"yes"}])",
       "invalid type: string \"yes\", expected a boolean"},
      {"order out of range", "[" + entry_text("a", R"("order":4294967296)") + "]",
       "invalid value: integer `4294967296`, expected u32"},
      {"element not an entry", "[" + good + ",3]", "invalid type: integer `3`, expected struct ProjectReference"},
      {"unknown estimate system",
       R"([{"id":"a","name":"a","rootPath":"/p","theme":"t","reachable":true,)"
       R"("properties":{"estimate":{"system":"hours"}}}])",
       "unknown variant `hours`, expected one of `tshirt`, `fibonacci`, `duration`"},
      {"a number no double holds", "[" + entry_text("a", R"("properties":{"estimate":{"hoursPerDay":1e400}})") + "]",
       "number overflow parsing '1e400'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = parse_registry(c.text);
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error().message(), c.message);
  }
}

TEST(RegistryFile, NamesTheLineAndColumnOfASyntaxError) {
  for (std::string_view text : {"[\n  {\"id\": }\n]", "[", "", "[] x", "[\"\xff\"]"}) {
    SCOPED_TRACE(text);
    auto entries = parse_registry(text);
    ASSERT_FALSE(entries.ok());
    EXPECT_THAT(entries.error().message(), ::testing::ContainsRegex(" at line [0-9]+ column [0-9]+$"));
    EXPECT_TRUE(support::is_valid_utf8(entries.error().message())) << "the text may quote the file's bytes";
  }
  auto unclosed = parse_registry("[\n  {\"id\": }\n]");
  ASSERT_FALSE(unclosed.ok());
  EXPECT_THAT(unclosed.error().message(), ::testing::EndsWith("unexpected '}'; expected '[', '{', or a literal at "
                                                              "line 2 column 10"));
}

TEST(RegistryFile, RepeatedSlugsInAMapAreNotDuplicateFields) {
  // A map by slug is no record: as in any JSON map, the last member wins.
  auto entries = parse_registry(R"([{"id":"a","name":"a","rootPath":"/p","theme":"t","reachable":true,)"
                                R"("labels":{"x":{"name":"X"},"x":{"name":"Y"}},"extra":1,"extra":2}])");
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  EXPECT_EQ((*entries)[0].labels.at("x").name, "Y");
}

TEST(NameOrder, ComparesLowerCasedBytesThenSwappedOriginals) {
  struct Case {
    std::string first;
    std::string second;
    std::strong_ordering expected;
  };
  const Case cases[] = {
      {"alpha", "Alpha", std::strong_ordering::less},
      {"Alpha", "alpha", std::strong_ordering::greater},
      {"alpha", "alpha", std::strong_ordering::equal},
      {"ab", "abc", std::strong_ordering::less},
      {"B", "a", std::strong_ordering::greater},
      {"Zebra", "éclair", std::strong_ordering::less},
      {"ÉCLAIR", "éclair", std::strong_ordering::greater},
      {"STRASSE", "Straße", std::strong_ordering::less},  // "strasse" < "straße"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " vs " + c.second);
    EXPECT_EQ(as_drawn(c.first, c.second), c.expected);
  }
  // Full lower-casing, not per-byte: a capital final sigma becomes "ς".
  EXPECT_EQ(lower_cased("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(lower_cased("ẞ"), "ß");
}

}  // namespace
}  // namespace tarnwick::registry
