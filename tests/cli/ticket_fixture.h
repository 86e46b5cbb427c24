// A copy of the demo project (labels bug and docs; due dates and duration
// estimates on, type and start off) and the tool run against it, with its
// JSON answers parsed.
#ifndef TARNWICK_TESTS_CLI_TICKET_FIXTURE_H_
#define TARNWICK_TESTS_CLI_TICKET_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/json.h"
#include "testing/temp_dir.h"
#include "tool_runner.h"

namespace tarnwick::testing {

class TicketFixture : public ::testing::Test {
 protected:
  using Args = std::vector<std::string>;

  void SetUp() override {
    std::filesystem::copy(source_path("tests/testdata/cli/demo"), project_, std::filesystem::copy_options::recursive);
    root_ = std::filesystem::canonical(project_);
  }

  ToolOptions in(const std::filesystem::path& cwd) const {
    ToolOptions options;
    options.cwd = cwd;
    options.env["TARNWICK_DATA_DIR"] = (dir_ / "data").string();
    return options;
  }
  // The words and options, then --path of the project.
  ToolRun tool(Args args) const {
    args.push_back("--path");
    args.push_back(project_.string());
    return run_tool(args, in(dir_.path()));
  }
  // A run that has to succeed: its printed JSON.
  support::Json ok(const Args& args) const {
    ToolRun result = tool(args);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(args) << "\n" << result.err;
    EXPECT_EQ(result.err, "");
    return support::parse_json(result.out).value_or(support::Json());
  }
  // A run that has to fail: the printed error object.
  support::Json failure(const Args& args) const {
    ToolRun result = tool(args);
    EXPECT_EQ(result.status, 1) << ::testing::PrintToString(args) << "\n" << result.out;
    EXPECT_EQ(result.out, "");
    support::Json envelope = support::parse_json(result.err).value_or(support::Json());
    return envelope.is_object() && envelope.contains("error") ? envelope["error"] : support::Json();
  }
  // Creates a ticket titled `title` with the extra options; its key.
  std::string create(const std::string& title, Args extra = {}) const {
    Args args = {"ticket", "create", "--title", title};
    args.insert(args.end(), extra.begin(), extra.end());
    return ok(args).value("key", "");
  }

  std::filesystem::path tickets() const { return project_ / ".tarnwick" / "tickets"; }
  std::filesystem::path ticket_file(const std::string& key) const { return tickets() / key / "ticket.md"; }
  // The names in the tickets folder, sorted.
  std::vector<std::string> ticket_folders() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tickets())) {
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  std::filesystem::path project_ = dir_ / "demo";
  std::filesystem::path root_;
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTS_CLI_TICKET_FIXTURE_H_
