/*
 * Tests reading a project file from three sides: sample files against golden JSON, a small base
 * text with one line changed per case, and the output of render_new_project read back. The sample
 * test goes through outcome_json, which turns a document or a diagnostic into one comparable text.
 * The other tests build their input with base_with or the renderer and look at the Project or the
 * diagnostic directly.
 */
#include "core/project/project_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/project/new_project.h"
#include "support/json.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::project {
namespace {

using support::OrderedJson;
using tarnwick::testing::HasDiagnostic;
using tarnwick::testing::read_file;
using tarnwick::testing::source_path;

// A test-only JSON picture of what a file reads to, compared with the golden
// file beside each sample. Set TARNWICK_UPDATE_GOLDEN=1 to rewrite them.
OrderedJson outcome_json(const error::Checked<ProjectDocument>& parsed) {
  // The result has one member, "diagnostic" or "project", so a sample that starts or stops being
  // readable changes its golden file visibly.
  OrderedJson out = OrderedJson::object();
  if (!parsed.ok()) {
    out["diagnostic"] = parsed.diagnostic().to_json();
    return out;
  }
  const Project& p = parsed->project();
  OrderedJson project = OrderedJson::object();
  project["id"] = p.id;
  project["name"] = p.name;
  project["key"] = p.key;
  project["theme"] = p.theme;
  project["createdAt"] = p.created_at;
  OrderedJson people = OrderedJson::object();
  for (const auto& [id, person] : p.people) people[id] = person.name;
  project["people"] = people;
  // Labels and properties go through the production to_json, so a change to those forms shows up
  // in the golden files as well.
  project["labels"] = to_json(p.labels);
  project["properties"] = to_json(p.properties);
  project["extraKeys"] = p.extra_keys;
  out["project"] = project;
  return out;
}

TEST(ProjectDocumentParse, SampleFilesReadToTheirGoldenOutcome) {
  const std::filesystem::path dir = source_path("tests/testdata/projects");
  // Any value switches updating on, even "0" or an empty one; only an unset variable leaves it
  // off.
  const bool update = std::getenv("TARNWICK_UPDATE_GOLDEN") != nullptr;
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The golden .json files lie in the same directory and are skipped here.
    if (entry.path().extension() != ".yaml") continue;
    ++samples;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = read_file(entry.path());
    error::Checked<ProjectDocument> parsed = ProjectDocument::parse(text);
    const std::string got = support::dump_json(outcome_json(parsed), 2) + "\n";
    std::filesystem::path golden = entry.path();
    // fresh.yaml is compared with fresh.json.
    golden.replace_extension(".json");
    // Written before the comparison below, which then reads back the text just written. A run in
    // update mode therefore says nothing about whether the outcome was right; the changed files
    // have to be looked at.
    if (update) tarnwick::testing::write_file(golden, got);
    EXPECT_EQ(got, read_file(golden));
    // Whatever reads gives its text back unchanged.
    if (parsed.ok()) {
      EXPECT_EQ(parsed->text(), text);
    }
  }
  // Without this, a directory holding no .yaml files would pass with nothing compared.
  EXPECT_GT(samples, 0);
}

// The base of the field cases: one line of it is replaced per case.
std::string base_with(const std::string& line_key, const std::string& line) {
  // A vector rather than a map, because the lines must keep this order: the line number expected
  // in ReaderFaultsCarryTheirLine counts on six lines before the appended text.
  std::vector<std::pair<std::string, std::string>> lines = {
      {"format", "format: tarnwick.project/v1"},
      {"id", "id: x"},
      {"name", "name: N"},
      {"key", "key: TW"},
      {"theme", "theme: indigo"},
      {"created_at", "created_at: 2026-07-29T00:00:00Z"},
  };
  std::string out;
  for (auto& [key, text] : lines) {
    // A key that matches none of the six, such as the "" used below, leaves the base complete.
    if (key == line_key) {
      // An empty replacement writes no line at all, not a blank one, so base_with("theme", "") is
      // a file without a theme.
      if (!line.empty()) out += line + "\n";
    } else {
      out += text + "\n";
    }
  }
  return out;
}

TEST(ProjectDocumentParse, FieldChecksInOrder) {
  struct Case {
    // Must be one of the keys in base_with; with any other the case would test the unchanged base.
    std::string key;
    std::string line;  // replaces the key's line; empty drops it
    ErrorCode code;
    std::string message;  // empty: the file reads
  };
  const std::string kFormatRefusal = "format must be tarnwick.project/v1; found ";
  const std::string kNewer = ", so the project is shown read-only instead of being migrated.";
  const std::string kKeyRefusal =
      "key is the immutable prefix of every ticket key, so it must be uppercase letters and digits starting with a "
      "letter; found ";
  const std::string kTimeRefusal = "created_at must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z; found ";
  const Case cases[] = {
      {"format", "format: tarnwick.project/v2", ErrorCode::kUnsupportedVersion,
       "This project declares tarnwick.project/v2. This build reads tarnwick.project/v1" + kNewer},
      {"format", "format: tarnwick.project/v10", ErrorCode::kUnsupportedVersion,
       "This project declares tarnwick.project/v10. This build reads tarnwick.project/v1" + kNewer},
      {"format", "format: tarnwick.project/v", ErrorCode::kUnsupportedVersion,
       "This project declares tarnwick.project/v. This build reads tarnwick.project/v1" + kNewer},
      {"format", "format: tarnwick.project", ErrorCode::kParseFailed, kFormatRefusal + "tarnwick.project"},
      {"format", "format: other/v1", ErrorCode::kParseFailed, kFormatRefusal + "other/v1"},
      {"id", "id: \"   \"", ErrorCode::kParseFailed, "id must not be empty"},
      {"name", "name: \"\"", ErrorCode::kParseFailed, "name must not be empty"},
      {"name", "name: \"  kept  \"", ErrorCode::kParseFailed, ""},
      {"key", "key: tw", ErrorCode::kParseFailed, kKeyRefusal + "\"tw\""},
      {"key", "key: 1TW", ErrorCode::kParseFailed, kKeyRefusal + "\"1TW\""},
      {"key", "key: T-W", ErrorCode::kParseFailed, kKeyRefusal + "\"T-W\""},
      {"key", "key: \"\"", ErrorCode::kParseFailed, kKeyRefusal + "\"\""},
      {"key", "key: TW9", ErrorCode::kParseFailed, ""},
      {"theme", "", ErrorCode::kParseFailed, ""},
      {"theme", "theme: \"in digo\"", ErrorCode::kParseFailed,
       "theme is a preset id without whitespace; found \"in digo\""},
      {"theme", "theme: \"tab\\there\"", ErrorCode::kParseFailed,
       "theme is a preset id without whitespace; found \"tab\\there\""},
      {"created_at", "created_at: 2026-07-29T00:00:00+02:00", ErrorCode::kParseFailed,
       kTimeRefusal + "2026-07-29T00:00:00+02:00"},
      {"created_at", "created_at: 2026-07-29", ErrorCode::kParseFailed, kTimeRefusal + "2026-07-29"},
      {"created_at", "created_at: 2026-07-29T00:00:00.123Z", ErrorCode::kParseFailed, ""},
      {"created_at", "created_at: 2026-07-29T00:00:00+00:00", ErrorCode::kParseFailed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    error::Checked<ProjectDocument> parsed = ProjectDocument::parse(base_with(c.key, c.line));
    // The code of such a case is not looked at, so the kParseFailed in those rows is only a
    // filler.
    if (c.message.empty()) {
      // The streamed diagnostic is evaluated only when the expectation fails, so it is not asked
      // for on a document that read well.
      EXPECT_TRUE(parsed.ok()) << parsed.diagnostic();
    } else {
      // These checks see field values without their position, hence no line in the diagnostic.
      EXPECT_THAT(parsed, HasDiagnostic(c.code, c.message, std::nullopt));
    }
  }
}

TEST(ProjectDocumentParse, KeepsTextsAsWrittenAndDefaultsTheTheme) {
  auto parsed = ProjectDocument::parse(base_with("name", "name: \"  kept  \"") + "");
  ASSERT_TRUE(parsed.ok());
  // The blank check must not trim what is stored: both pairs of spaces survive.
  EXPECT_EQ(parsed->project().name, "  kept  ");

  auto no_theme = ProjectDocument::parse(base_with("theme", ""));
  ASSERT_TRUE(no_theme.ok());
  EXPECT_EQ(no_theme->project().theme, "indigo");
}

TEST(ProjectDocumentParse, EmptyAndMissingPropertiesGiveTheDefaults) {
  // The numbers are spelled out although the struct already has them as defaults, so changing one
  // of the default constants fails here instead of passing unnoticed.
  PropertiesConfig defaults;
  defaults.due.attention_days = 7;
  defaults.estimate.hours_per_day = 8;
  defaults.estimate.days_per_week = 5;
  auto missing = ProjectDocument::parse(base_with("", ""));
  // The three spellings are no key at all, an empty map and a key with no value; each must give
  // the same settings.
  auto empty = ProjectDocument::parse(base_with("", "") + "properties: {}\n");
  auto null = ProjectDocument::parse(base_with("", "") + "properties:\n");
  // Pointers, because a braced list of the results themselves would copy each document.
  for (const auto* parsed : {&missing, &empty, &null}) {
    ASSERT_TRUE(parsed->ok()) << parsed->diagnostic();
    EXPECT_EQ((*parsed)->project().properties, defaults);
  }
}

TEST(ProjectDocumentParse, ReaderFaultsCarryTheirLine) {
  auto parsed = ProjectDocument::parse(base_with("", "") + "properties:\n  due:\n    attention_days: -1\n");
  EXPECT_THAT(parsed,
              HasDiagnostic(ErrorCode::kParseFailed, ::testing::StartsWith("Project metadata is invalid: "), 9u));
}

TEST(RenderNewProject, WritesTheEightLinesAndReadsBack) {
  // fresh.yaml is also one of the samples above, so the exact bytes written for a new project are
  // themselves read and checked against a golden file.
  EXPECT_EQ(render_new_project("7c9e6679-7425-40de-944b-e07fc1f90ae7", "Demo", "TW", "indigo", "2026-07-29T09:12:31Z"),
            read_file(source_path("tests/testdata/projects/fresh.yaml")));

  // This name has two traits that plain YAML text would not carry: ": " would be taken as a key
  // separator and the trailing space would be dropped. It has to come out quoted and read back
  // whole.
  const std::string text = render_new_project("id-1", "Plan: phase 2 ", "AB", "clay", "2026-07-29T09:12:31.001Z");
  EXPECT_NE(text.find("name: \"Plan: phase 2 \"\n"), std::string::npos) << text;
  auto parsed = ProjectDocument::parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.diagnostic();
  EXPECT_EQ(parsed->project().name, "Plan: phase 2 ");
  EXPECT_EQ(parsed->project().theme, "clay");
  // The rendered text has no properties key, so the Project must hold the struct's own defaults,
  // with every property off.
  EXPECT_EQ(parsed->project().properties, PropertiesConfig{});
  EXPECT_TRUE(parsed->project().labels.empty());
}

}  // namespace
}  // namespace tarnwick::core::project
