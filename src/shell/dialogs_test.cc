/*
 * Builds a small folder tree in a temporary directory and checks which folder a dialog would open
 * in for existing, missing, relative and untidy start paths.
 */
#include "shell/dialogs.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tarnwick::shell {
namespace {

TEST(DialogStartFolderTest, OpensInTheNearestFolderThatExistsElseHome) {
  testing::TempDir dir;
  const std::filesystem::path root = dir.path();
  std::filesystem::create_directories(root / "projects" / "plans");
  testing::write_file(root / "projects" / "notes.txt", "x");
  // This folder is never created: home is returned as given, without a check that it exists.
  const std::filesystem::path home = root / "home";

  struct Case {
    const char* name;
    std::filesystem::path start;
    std::filesystem::path opens;
  };
  // "gone/deeper/still" climbs three levels before it meets projects. "plans/../gone" is first
  // reduced to "gone"; climbing without that step would stop at "plans/..", which is a folder but
  // not the expected path. In the last case the climb ends at "/", which exists, so home is not
  // used.
  const Case cases[] = {
      {"none asked", "", home},
      {"a folder that exists", root / "projects" / "plans", root / "projects" / "plans"},
      {"a trailing slash", (root / "projects" / "plans").string() + "/", root / "projects" / "plans"},
      {"a moved project folder", root / "projects" / "gone", root / "projects"},
      {"several levels gone", root / "projects" / "gone" / "deeper" / "still", root / "projects"},
      {"a file", root / "projects" / "notes.txt", root / "projects"},
      {"dots in the path", root / "projects" / "plans" / ".." / "gone", root / "projects"},
      {"a relative path", "projects/plans", home},
      {"nothing of it exists", "/no-such-top-folder-here/a/b", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogRequest request;
    request.start_folder = c.start;
    EXPECT_EQ(dialog_start_folder(request, home), c.opens);
  }
}

}  // namespace
}  // namespace tarnwick::shell
