#include "lib/instance_id.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarnwick::lib {
namespace {

TEST(DesktopApplicationIdTest, OnlyADataFolderElsewhereGetsAnIdOfItsOwn) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool own;
  };
  const Case cases[] = {
      {"HOME only", {{"HOME", "/home/ada"}}, false},
      {"XDG_DATA_HOME at the usual place", {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/home/ada/.local/share"}}, false},
      {"XDG_DATA_HOME elsewhere", {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/tmp/test/data"}}, true},
      {"no HOME, XDG_DATA_HOME set", {{"XDG_DATA_HOME", "/tmp/test/data"}}, true},
      {"neither", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = desktop_application_id("io.tarnwick.desktop", [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    if (c.own) {
      EXPECT_TRUE(id.starts_with("io.tarnwick.desktop.f")) << id;
    } else {
      EXPECT_EQ(id, "io.tarnwick.desktop");
    }
  }
}

}  // namespace
}  // namespace tarnwick::lib
