/*
 * Checks that spellings of the usual data folder keep the plain application id and that another
 * folder gets an id derived from its path. The paths are compared and hashed as text after lexical
 * normalising, so none of these folders has to exist. The last checks cover what one program per
 * folder rests on: different folders give different ids, and two spellings of one folder give the
 * same id.
 */
#include "shell/instance.h"

#include <gtest/gtest.h>

#include <regex>

namespace tarnwick::shell {
namespace {

constexpr char kBase[] = "io.tarnwick.desktop";
const std::filesystem::path kUsual = "/home/ada/.local/share/io.tarnwick.desktop";

TEST(InstanceApplicationIdTest, TheUsualFolderKeepsTheBaseIdAndAnotherFolderHasItsOwn) {
  struct Case {
    const char* name;
    std::filesystem::path folder;
    bool base;
  };
  // The first three paths normalise to the same text with one trailing separator and so equal the
  // usual folder. The empty path returns the base id before anything is compared.
  const Case cases[] = {
      {"the usual folder", kUsual, true},
      {"the usual folder with a trailing slash", kUsual.string() + "/", true},
      {"the usual folder through a dot", "/home/ada/.local/./share/io.tarnwick.desktop", true},
      {"not known", "", true},
      {"a test's folder", "/tmp/t1/data/io.tarnwick.desktop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = instance_application_id(kBase, c.folder, kUsual);
    if (c.base) {
      EXPECT_EQ(id, kBase);
    } else {
      // A bus name: elements of letters, digits and _ or -, none starting with a digit.
      EXPECT_TRUE(std::regex_match(id, std::regex(R"(io\.tarnwick\.desktop\.f[0-9a-f]{16})"))) << id;
    }
  }
  // Two folders, two programs; one folder, one program.
  EXPECT_NE(instance_application_id(kBase, "/tmp/t1/data/io.tarnwick.desktop", kUsual),
            instance_application_id(kBase, "/tmp/t2/data/io.tarnwick.desktop", kUsual));
  // The doubled slash must be collapsed before hashing, as the hash is taken over the path's text
  // and one extra character would give another id.
  EXPECT_EQ(instance_application_id(kBase, "/tmp/t1/data/io.tarnwick.desktop", kUsual),
            instance_application_id(kBase, "/tmp/t1/data//io.tarnwick.desktop", kUsual));
}

}  // namespace
}  // namespace tarnwick::shell
