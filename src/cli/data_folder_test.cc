/*
 * Checks which variable decides the folder by passing a made-up environment, so the process's own
 * variables play no part. A row's map is the whole environment: a name left out counts as not set,
 * while an empty string counts as set. A row expects either a folder or the one error.
 */
#include "cli/data_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "testing/matchers.h"

namespace tarnwick::cli {
namespace {

using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;

struct Case {
  std::string name;
  std::map<std::string, std::string> environment;
  std::optional<std::string> folder;  // nothing: the missing-HOME error
};

TEST(DataFolder, FollowsTheOverrideThenXdgThenHome) {
  const Case cases[] = {
      {"override wins over everything", {{"TARNWICK_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/d"},
      {"override taken as it is", {{"TARNWICK_DATA_DIR", "rel/dir"}}, "rel/dir"},
      {"empty override is still set", {{"TARNWICK_DATA_DIR", ""}, {"HOME", "/h"}}, ""},
      {"xdg data home", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/io.tarnwick.desktop"},
      {"empty xdg ignored", {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/io.tarnwick.desktop"},
      {"relative xdg ignored", {{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}}, "/h/.local/share/io.tarnwick.desktop"},
      {"home default", {{"HOME", "/h"}}, "/h/.local/share/io.tarnwick.desktop"},
      {"xdg without home", {{"XDG_DATA_HOME", "/x"}}, "/x/io.tarnwick.desktop"},
      {"no home", {}, std::nullopt},
      {"empty home", {{"HOME", ""}}, std::nullopt},
      {"relative xdg and no home", {{"XDG_DATA_HOME", "x"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer returned refers to the string inside the row's map, which outlives the call
    // because c is a reference to the table's element and not a copy.
    auto lookup = [&c](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    Result<std::filesystem::path> folder = data_folder(lookup);
    // Tests whether a folder is expected, not whether its text is empty, so the empty override row
    // is checked here.
    if (c.folder) {
      ASSERT_TRUE(folder.ok()) << folder.error().debug();
      EXPECT_EQ(folder->string(), *c.folder);
    } else {
      EXPECT_THAT(folder, HasCode(ErrorCode::kIo));
      EXPECT_THAT(folder, HasMessage("HOME is not set, so the project registry cannot be located"));
      // The two expectations above let the test go on after a failure, so this stops it before
      // error() is called on a success.
      ASSERT_FALSE(folder.ok());
      EXPECT_FALSE(folder.error().recoverable());
      EXPECT_TRUE(folder.error().context().empty());
    }
  }
}

}  // namespace
}  // namespace tarnwick::cli
