/*
 * Holds the usage text to a stored copy and to the command table, so that a new command cannot go
 * without its help.
 */
#include "cli/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/commands.h"
#include "testing/temp_dir.h"

namespace tarnwick::cli {
namespace {

TEST(Usage, MatchesTheDocumentedTextByteForByte) {
  std::string expected = tarnwick::testing::read_file(tarnwick::testing::source_path("tests/testdata/cli/usage.txt"));
  EXPECT_EQ(usage_text(), expected);
  EXPECT_EQ(usage_text().size(), 3525u);
  EXPECT_EQ(std::count(usage_text().begin(), usage_text().end(), '\n'), 67);
  EXPECT_EQ(usage_text().back(), '\n');
}

TEST(Usage, NamesEveryCommandOfTheTable) {
  for (const Command& command : commands()) {
    if (command.verb.empty()) continue;  // help is not listed in its own text
    std::string words = std::string(command.group) + " " + std::string(command.verb);
    // The spaces around the words keep a command from passing as part of a longer one, such as a
    // verb that merely begins alike.
    EXPECT_NE(usage_text().find("  " + words + " "), std::string_view::npos) << words;
  }
}

}  // namespace
}  // namespace tarnwick::cli
