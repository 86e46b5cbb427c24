#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/storage/file_system.h"
#include "lib/command.h"
#include "lib/invoke.h"
#include "support/json.h"

namespace tarnwick::lib {
namespace {

// One row as the list of commands the page relies on writes it.
struct Row {
  std::string args;     // "key kind" joined by ", "; "key? text" for optional text
  std::string handles;  // "application", "calling web view", "AppState", ..., joined by ", "
  char exec;            // S, A or B
  friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
  return os << "{" << row.args << " | " << row.handles << " | " << row.exec << "}";
}

Row row_of(const Command& command) {
  Row row;
  for (const ArgSpec& arg : command.args) {
    if (!row.args.empty()) row.args += ", ";
    row.args += std::string(arg.key);
    row.args += arg.kind == ArgKind::kOptionalText ? "? text" : " " + std::string(to_string(arg.kind));
  }
  auto add = [&](uint8_t bit, const char* name) {
    if ((command.handles & bit) == 0) return;
    if (!row.handles.empty()) row.handles += ", ";
    row.handles += name;
  };
  add(kApplication, "application");
  add(kView, "calling web view");
  add(kAppState, "AppState");
  add(kZoom, "Zoom");
  add(kUpdatePath, "UpdatePath");
  add(kStarCount, "StarCount");
  row.exec = command.exec == ExecClass::kSync ? 'S' : command.exec == ExecClass::kTask ? 'A' : 'B';
  return row;
}

TEST(CommandTable, HoldsTheCommandsThePageCallsWithTheirArgumentsHandlesAndClasses) {
  const std::map<std::string, Row> expected = {
      {"list_projects", {"", "AppState", 'S'}},
      {"folder_holds_project", {"rootPath text", "", 'S'}},
      {"create_project", {"request record CreateProjectRequest", "AppState", 'S'}},
      {"register_project", {"rootPath text", "AppState", 'S'}},
      {"relocate_project", {"projectId text, rootPath text", "AppState", 'S'}},
      {"remove_project", {"projectId text", "AppState", 'S'}},
      {"open_project", {"projectId text", "application, AppState", 'S'}},
      {"set_project_starred", {"projectId text, starred boolean", "AppState", 'S'}},
      {"move_project_after", {"projectId text, afterProjectId? text", "AppState", 'S'}},
      {"update_project_theme", {"projectId text, theme text", "AppState", 'S'}},
      {"update_project_name", {"projectId text, name text", "AppState", 'S'}},
      {"add_project_label", {"projectId text, slug text, name text, color? text", "AppState", 'S'}},
      {"update_project_label", {"projectId text, slug text, name? text, color? text", "AppState", 'S'}},
      {"remove_project_label", {"projectId text, slug text", "AppState", 'S'}},
      {"set_project_property_enabled", {"projectId text, property text, enabled boolean", "AppState", 'S'}},
      {"set_project_due_window", {"projectId text, attentionDays unsigned 32-bit", "AppState", 'S'}},
      {"set_project_estimate_system", {"projectId text, system text", "AppState", 'S'}},
      {"set_project_estimate_conversion", {"projectId text, hoursPerDay number, daysPerWeek number", "AppState", 'S'}},
      {"set_project_estimate_scale", {"projectId text, values list of text", "AppState", 'S'}},
      {"add_project_type_value", {"projectId text, slug text, name text, color? text", "AppState", 'S'}},
      {"update_project_type_value", {"projectId text, slug text, name? text, color? text", "AppState", 'S'}},
      {"remove_project_type_value", {"projectId text, slug text", "AppState", 'S'}},
      {"rebuild_index", {"projectId text, reason RebuildReason", "application, AppState", 'S'}},
      {"search_tickets", {"projectId text, query text", "application, AppState", 'S'}},
      {"read_ticket", {"projectId text, ticketKey text", "application, AppState", 'S'}},
      {"create_ticket", {"request record CreateTicketRequest", "application, AppState", 'S'}},
      {"edit_ticket", {"request record EditTicketRequest", "application, AppState", 'S'}},
      {"open_ticket_file", {"projectId text, ticketKey text", "application, AppState", 'S'}},
      {"open_attachment", {"projectId text, ticketKey text, file text", "application, AppState", 'S'}},
      {"reveal_attachment", {"projectId text, ticketKey text, file text", "application, AppState", 'S'}},
      {"reattach_attachment",
       {"projectId text, ticketKey text, file text, expectedHash text", "application, AppState", 'A'}},
      {"attach_bytes", {"", "application, AppState", 'A'}},
      {"attach_chosen",
       {"projectId text, ticketKey text, token text, expectedHash text", "application, AppState", 'A'}},
      {"choose_files_to_attach", {"ticketKey text", "application, AppState", 'A'}},
      {"add_chosen_reference",
       {"projectId text, ticketKey text, token text, expectedHash text", "application, AppState", 'S'}},
      {"choose_reference", {"ticketKey text", "application, AppState", 'A'}},
      {"open_reference", {"projectId text, ticketKey text, referenceId text", "application, AppState", 'S'}},
      {"reveal_reference", {"projectId text, ticketKey text, referenceId text", "application, AppState", 'S'}},
      {"update_status", {"", "UpdatePath", 'S'}},
      {"check_for_update", {"force boolean", "UpdatePath", 'B'}},
      {"download_update", {"onProgress channel", "UpdatePath", 'B'}},
      {"install_update", {"", "UpdatePath", 'B'}},
      {"star_count", {"", "StarCount", 'B'}},
      {"command_line_status", {"", "", 'S'}},
      {"install_command_line", {"", "", 'S'}},
      {"install_command_line_as_admin", {"", "application", 'B'}},
      {"read_preferences", {"", "AppState", 'S'}},
      {"write_preferences", {"document record (any JSON object)", "AppState", 'S'}},
      {"report_visible_ui", {"probe record VisibleUiProbe", "application", 'S'}},
      {"stream_probe", {"onEvent channel", "", 'S'}},
      {"home_dir", {"", "application", 'S'}},
      {"open_repository", {"", "", 'S'}},
      {"open_download_page", {"", "", 'S'}},
      {"zoom_app", {"intent ZoomIntent", "calling web view, Zoom", 'S'}},
      {"restore_zoom", {"level unsigned 16-bit", "calling web view, Zoom", 'S'}},
  };
  std::map<std::string, Row> actual;
  for (const Command& command : command_table().commands()) {
    EXPECT_TRUE(actual.emplace(std::string(command.name), row_of(command)).second) << "twice: " << command.name;
    EXPECT_TRUE(command.body) << command.name;
    EXPECT_EQ(command_table().find(command.name), &command);
  }
  EXPECT_EQ(actual, expected);
}

// The page's own list of the commands it may call (tests/contract), which its
// fake host answers from: each command there is in the table with the same
// keys in the same order, the same kinds and the same class, and the table
// holds nothing the list does not name.
TEST(CommandTable, AgreesWithTheListThePageIsTestedAgainst) {
  const std::filesystem::path file = std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests/contract/ipc-commands.json";
  std::string text;
  ASSERT_FALSE(core::storage::read_regular_file(file, core::storage::FinalLink::kFollow, &text)) << file;
  std::optional<support::Json> list = support::parse_json(text);
  ASSERT_TRUE(list.has_value());
  std::map<std::string, std::string> listed;
  for (const support::Json& entry : (*list)["commands"]) {
    std::string args;
    for (const support::Json& arg : entry["arguments"]) {
      if (!args.empty()) args += ", ";
      args += arg["key"].get<std::string>() + " " + arg["kind"].get<std::string>();
    }
    listed[entry["name"].get<std::string>()] = args + " | " + entry["class"].get<std::string>();
  }
  std::map<std::string, std::string> table;
  for (const Command& command : command_table().commands()) {
    std::string args;
    for (const ArgSpec& arg : command.args) {
      if (!args.empty()) args += ", ";
      args += std::string(arg.key) + " " + std::string(to_string(arg.kind));
    }
    const char exec = command.exec == ExecClass::kSync ? 'S' : command.exec == ExecClass::kTask ? 'A' : 'B';
    table[std::string(command.name)] = args + " | " + exec;
  }
  EXPECT_EQ(table, listed);
}

}  // namespace
}  // namespace tarnwick::lib
