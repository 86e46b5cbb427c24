/*
 * Runs one table of made-up environments through both folder functions and compares each result
 * with the expected path or the missing-HOME error. Each row gets a lookup over its own map, so
 * the process environment is not read.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "testing/matchers.h"

namespace tarnwick::platform {
namespace {

using tarnwick::testing::HasCode;
using tarnwick::testing::HasMessage;

struct Case {
  std::string name;
  std::map<std::string, std::string> environment;
  std::optional<std::string> desktop;       // nothing: the missing-HOME error
  std::optional<std::string> command_line;  // nothing: the missing-HOME error
};

TEST(DataFolder, BothProgramsFollowXdgThenHomeAndOnlyTheToolHonoursTheOverride) {
  const Case cases[] = {
      {"override wins for the tool only",
       {{"TARNWICK_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}},
       "/x/io.tarnwick.desktop",
       "/d"},
      {"override taken as it is", {{"TARNWICK_DATA_DIR", "rel/dir"}}, std::nullopt, "rel/dir"},
      {"empty override is still set",
       {{"TARNWICK_DATA_DIR", ""}, {"HOME", "/h"}},
       "/h/.local/share/io.tarnwick.desktop",
       ""},
      {"xdg data home", {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/io.tarnwick.desktop", "/x/io.tarnwick.desktop"},
      {"empty xdg ignored",
       {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
       "/h/.local/share/io.tarnwick.desktop",
       "/h/.local/share/io.tarnwick.desktop"},
      {"relative xdg ignored",
       {{"XDG_DATA_HOME", "x"}, {"HOME", "/h"}},
       "/h/.local/share/io.tarnwick.desktop",
       "/h/.local/share/io.tarnwick.desktop"},
      {"xdg without home", {{"XDG_DATA_HOME", "/x"}}, "/x/io.tarnwick.desktop", "/x/io.tarnwick.desktop"},
      {"no home", {}, std::nullopt, std::nullopt},
      {"empty home", {{"HOME", ""}}, std::nullopt, std::nullopt},
      {"relative xdg and no home", {{"XDG_DATA_HOME", "x"}}, std::nullopt, std::nullopt},
  };
  // The ASSERT macros return from this lambda only, so a failed row ends its own check and the
  // loop still goes on to the next call.
  auto expect = [](const Result<std::filesystem::path>& folder, const std::optional<std::string>& wanted) {
    if (wanted) {
      // Has to stop before the dereference below, since a failed result holds no path.
      ASSERT_TRUE(folder.ok()) << folder.error().debug();
      EXPECT_EQ(folder->string(), *wanted);
    } else {
      EXPECT_THAT(folder, HasCode(ErrorCode::kIo));
      EXPECT_THAT(folder, HasMessage("HOME is not set, so the project registry cannot be located"));
      ASSERT_FALSE(folder.ok());
      EXPECT_FALSE(folder.error().recoverable());
      EXPECT_TRUE(folder.error().context().empty());
    }
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure, because all rows fail on the same lines of the lambda.
    SCOPED_TRACE(c.name);
    // Returns pointers into the row's own strings, which outlive both calls below. A name that is
    // missing gives nullptr, while one mapped to "" gives a pointer to an empty string; the empty
    // override row depends on that difference.
    EnvironmentLookup lookup = [&c](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    expect(application_data_folder(lookup), c.desktop);
    expect(command_line_data_folder(lookup), c.command_line);
  }
}

}  // namespace
}  // namespace tarnwick::platform
