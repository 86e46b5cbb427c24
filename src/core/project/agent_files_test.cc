#include "core/project/agent_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/project/project_document.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::project {
namespace {

using ::tarnwick::testing::read_file;
using ::tarnwick::testing::source_path;
using ::testing::HasSubstr;
using ::testing::Not;

Project project_from(const std::string& fixture) {
  auto parsed = ProjectDocument::parse(read_file(source_path("tests/testdata/agent_files/" + fixture)));
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.diagnostic().display());
  return parsed.ok() ? parsed->project() : Project{};
}

// The golden files were checked line by line against the contract text; a
// difference here is a change of what every agent reads.
TEST(AgentContractTest, MatchesGoldenFiles) {
  struct Case {
    std::string project;
    std::string golden;
  } cases[] = {
      // No labels, every property off.
      {"fresh.tarnwick.yaml", "fresh.AGENTS.md"},
      // Labels out of slug order, a name with a vertical bar, every property on.
      {"full.tarnwick.yaml", "full.AGENTS.md"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_agent_contract(project_from(c.project)),
              read_file(source_path("tests/testdata/agent_files/" + c.golden)))
        << c.golden;
  }
  EXPECT_EQ(render_claude_pointer(), read_file(source_path("tests/testdata/agent_files/CLAUDE.md")));
}

std::string property_table_of(const std::string& contract) {
  const size_t start = contract.find("| Property | Accepts | Flags |\n|---|---|---|\n");
  if (start == std::string::npos) return "";
  const size_t rows = contract.find('\n', contract.find('\n', start) + 1) + 1;
  return contract.substr(rows, contract.find("\n\n", rows) - rows + 1);
}

std::string changeable_rows_of(const std::string& contract) {
  const std::string labels_row = "| `labels` | slugs defined in `tarnwick.yaml` |\n";
  const size_t rows = contract.find(labels_row) + labels_row.size();
  return contract.substr(rows, contract.find("| description |", rows) - rows);
}

// Each switched-on property gets one row in each of the two tables, in the
// order type, due, start, estimate, whatever else is on.
TEST(AgentContractTest, ListsOnlyTheSwitchedOnProperties) {
  Project due_only;
  due_only.key = "TW";
  due_only.properties.due.enabled = true;

  Project type_and_estimate;
  type_and_estimate.key = "TW";
  type_and_estimate.properties.type.enabled = true;
  type_and_estimate.properties.type.values = {{"feature", {"Feature", "slate"}}, {"bug", {"Bug", "red"}}};
  type_and_estimate.properties.estimate.enabled = true;
  type_and_estimate.properties.estimate.system = EstimateSystem::kDuration;

  struct Case {
    const char* label;
    Project project;
    std::string properties;
    std::string changeable;
  } cases[] = {
      {"due only", due_only, "| `due` | a date, `YYYY-MM-DD` | `--due <date>`, `--clear-due` |\n",
       "| `due` | a date, `YYYY-MM-DD` |\n"},
      {"type and estimate", type_and_estimate,
       "| `type` | one of bug, feature | `--type <slug>`, `--clear-type` |\n"
       "| `estimate` | a number and a unit, such as 2h, 1.5d or 1w | `--estimate <value>`, `--clear-estimate` |\n",
       "| `type` | one of bug, feature |\n"
       "| `estimate` | a number and a unit, such as 2h, 1.5d or 1w |\n"},
  };
  for (const auto& c : cases) {
    const std::string contract = render_agent_contract(c.project);
    EXPECT_EQ(property_table_of(contract), c.properties) << c.label;
    EXPECT_EQ(changeable_rows_of(contract), c.changeable) << c.label;
    EXPECT_THAT(contract, Not(HasSubstr("this project has all\nfour turned off"))) << c.label;
  }
}

TEST(AgentContractTest, DependsOnlyOnNameKeyLabelsAndProperties) {
  Project a = project_from("full.tarnwick.yaml");
  Project b = a;
  b.id = "another";
  b.theme = "rose";
  b.created_at = "2030-01-01T00:00:00Z";
  b.people.clear();
  b.extra_keys = {"custom"};
  EXPECT_EQ(render_agent_contract(a), render_agent_contract(b));
}

// Values are put in once and never read again as part of the template, so a
// name that spells a placeholder stays as typed.
TEST(AgentContractTest, FillsValuesVerbatim) {
  Project project;
  project.name = "Odd {key} | name";
  project.key = "QA7";
  const std::string contract = render_agent_contract(project);
  EXPECT_THAT(contract, HasSubstr("# Working on Odd {key} | name with an agent\n"));
  EXPECT_THAT(contract, HasSubstr("- Name: Odd {key} | name\n- Key: `QA7`\n"));
  EXPECT_THAT(contract, HasSubstr("`QA7-42n`"));
  EXPECT_THAT(contract, HasSubstr("tarnwick ticket edit QA7-1 \\\n"));
  EXPECT_THAT(contract, HasSubstr("key: QA7-1\n"));
  EXPECT_EQ(contract.substr(contract.size() - 4), "```\n");
}

}  // namespace
}  // namespace tarnwick::core::project
