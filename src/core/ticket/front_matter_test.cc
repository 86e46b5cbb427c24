/*
 * Pins down what single YAML values become as property text, how optional keys read in their
 * absent forms, and the exact message and line of refusals. The value cases parse a one-key
 * document and hand its node straight to scalar_text; the others go through read_front_matter,
 * mostly with extra lines after a shared block of required keys.
 */
#include "core/ticket/front_matter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/matchers.h"

namespace tarnwick::core::ticket {
namespace {

TEST(ScalarTextTest, TakesScalarsAsTextAndOtherValuesAsAbsent) {
  struct Case {
    std::string yaml;
    std::optional<std::string> text;
  };
  // Absent is a successful read here, not an error. The close pairs matter: `v: ''` is an empty
  // string but `v:` is absent, 5.0 keeps its fraction, and a tagged scalar is absent although the
  // same text untagged is "5".
  const std::vector<Case> cases = {
      {"v: 5", "5"},
      {"v: 5.0", "5.0"},
      {"v: true", "true"},
      {"v: ~", std::nullopt},
      {"v: [a]", std::nullopt},
      {"v: \"5\"", "5"},
      {"v:", std::nullopt},
      {"v: -3", "-3"},
      {"v: {a: 1}", std::nullopt},
      {"v: M", "M"},
      {"v: ''", ""},
      {"v: !!str 5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    yaml::ReadResult<yaml::Node> document = yaml::parse_document(c.yaml);
    ASSERT_TRUE(document.ok()) << document.diagnostic();
    const yaml::Node* value = document->find("v");
    // Stops the test before the pointer is dereferenced below.
    ASSERT_NE(value, nullptr);
    error::Checked<std::optional<std::string>> text = scalar_text(*value);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, c.text);
  }
}

constexpr std::string_view kFields =
    "format: tarnwick.ticket/v1\n"
    "id: 1\n"
    "key: TW-1\n"
    "title: T\n"
    "status: todo\n"
    "priority: p1\n"
    "created_at: 2026-07-29T00:00:00Z\n"
    "updated_at: 2026-07-29T00:00:00Z\n";

TEST(ReadFrontMatterTest, ReadsOptionalKeysWithTheirAbsentForms) {
  // The list for `type` has to read as absent rather than fail, and the unknown key `owner` must
  // not cause a refusal.
  error::Checked<FrontmatterFields> fields = read_front_matter(std::string(kFields) +
                                                               "assignee: ''\n"
                                                               "rank:\n"
                                                               "labels:\n"
                                                               "estimate: 3\n"
                                                               "type: [a, b]\n"
                                                               "due:\n"
                                                               "archived_at: ''\n"
                                                               "owner: sam\n");
  ASSERT_TRUE(fields.ok()) << fields.diagnostic();
  EXPECT_EQ(fields->id, "1");
  EXPECT_EQ(fields->assignee, std::nullopt);
  EXPECT_EQ(fields->rank, std::nullopt);
  EXPECT_TRUE(fields->labels.empty());
  EXPECT_EQ(fields->estimate, "3");
  EXPECT_EQ(fields->type, std::nullopt);
  EXPECT_EQ(fields->due, std::nullopt);
  // A quoted empty archive time is a value, which the time check then refuses.
  EXPECT_EQ(fields->archived_at, "");
}

TEST(ReadFrontMatterTest, RefusesWithTheReadersMessages) {
  struct Case {
    std::string text;
    std::string message;
    std::optional<uint32_t> line;
  };
  const std::vector<Case> cases = {
      {"format: tarnwick.ticket/v1\n", "missing field `id`", 1},
      {"", "invalid type: unit value, expected struct FrontmatterFields", 1},
      {"- a\n- b\n", "invalid type: sequence, expected struct FrontmatterFields", 1},
      {std::string(kFields) + "labels: bug\n", "invalid type: string \"bug\", expected a sequence", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    error::Checked<FrontmatterFields> fields = read_front_matter(c.text);
    EXPECT_THAT(fields, ::tarnwick::testing::HasDiagnostic(ErrorCode::kParseFailed, c.message, c.line));
  }
}

}  // namespace
}  // namespace tarnwick::core::ticket
