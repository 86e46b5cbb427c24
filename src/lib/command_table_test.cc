#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/storage/file_system.h"
#include "lib/command.h"
#include "lib/invoke.h"
#include "support/json.h"

namespace tarnwick::lib {
namespace {

// A command as the page's list (tests/contract) writes it: its arguments
// ("key kind", in reading order), the handles it takes and its class.
struct Row {
  std::string args;
  std::string handles;
  std::string exec;  // S, A or B
  friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
  return os << "{" << row.args << " | " << row.handles << " | " << row.exec << "}";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

Row row_of(const Command& command) {
  std::vector<std::string> args;
  for (const ArgSpec& arg : command.args) args.push_back(std::string(arg.key) + " " + std::string(to_string(arg.kind)));
  std::vector<std::string> handles;
  for (std::string_view name : handle_names(command.handles)) handles.emplace_back(name);
  const char* exec = command.exec == ExecClass::kSync ? "S" : command.exec == ExecClass::kTask ? "A" : "B";
  return {joined(args), joined(handles), exec};
}

Row row_of(const support::Json& entry) {
  std::vector<std::string> args;
  for (const support::Json& arg : entry["arguments"]) {
    args.push_back(arg["key"].get<std::string>() + " " + arg["kind"].get<std::string>());
  }
  std::vector<std::string> handles;
  for (const support::Json& handle : entry["handles"]) handles.push_back(handle.get<std::string>());
  return {joined(args), joined(handles), entry["class"].get<std::string>()};
}

TEST(CommandTable, NamesEachCommandOnceWithABody) {
  std::set<std::string_view> names;
  for (const Command& command : command_table().commands()) {
    EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
    EXPECT_TRUE(command.body) << command.name;
    EXPECT_EQ(command_table().find(command.name), &command);
  }
}

// The page's own list of the commands it may call (tests/contract), which its
// fake host answers from: each command there is in the table with the same
// keys in the same order, the same kinds, the same handles and the same
// class, and the table holds nothing the list does not name.
TEST(CommandTable, AgreesWithTheListThePageIsTestedAgainst) {
  const std::filesystem::path file = std::filesystem::path(TARNWICK_SOURCE_DIR) / "tests/contract/ipc-commands.json";
  std::string text;
  ASSERT_FALSE(core::storage::read_regular_file(file, core::storage::FinalLink::kFollow, &text)) << file;
  std::optional<support::Json> list = support::parse_json(text);
  ASSERT_TRUE(list.has_value());
  std::map<std::string, Row> listed;
  for (const support::Json& entry : (*list)["commands"]) listed[entry["name"].get<std::string>()] = row_of(entry);
  std::map<std::string, Row> table;
  for (const Command& command : command_table().commands()) table[std::string(command.name)] = row_of(command);
  EXPECT_EQ(table, listed);
}

}  // namespace
}  // namespace tarnwick::lib
