/*
 * Checks the order in which the home folder is chosen, using lookups over maps for the environment
 * and the passwd entry of the user who runs the test as the fallback.
 */
#include "platform/home_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <map>
#include <optional>
#include <string>

namespace tarnwick::platform {
namespace {

EnvironmentLookup with(std::map<std::string, std::string> values) {
  // The lambda owns the map, so the pointers it returns stay valid for as long as the lookup is
  // kept.
  return [values = std::move(values)](const char* name) -> const char* {
    auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

// A user id no passwd entry names.
uid_t unknown_uid() {
  // Starts high and steps past any id that does have an entry.
  uid_t uid = 3'900'000'000u;
  while (getpwuid(uid) != nullptr) ++uid;
  return uid;
}

TEST(HomeFolder, HomeFirstThenThePasswdEntryElseNothing) {
  const passwd* own = getpwuid(getuid());
  ASSERT_NE(own, nullptr);
  // Copied at once, because a later getpwuid call may overwrite the storage this entry points to.
  const std::string own_home = own->pw_dir;

  EXPECT_EQ(home_folder(with({{"HOME", "/home/ada"}})), "/home/ada");
  EXPECT_EQ(home_folder(with({{"HOME",
                               "/home/\xff"
                               "ada"}})),
            "/home/\xEF\xBF\xBD"
            "ada");
  EXPECT_EQ(home_folder(with({{"HOME", ""}})), own_home) << "an empty HOME names no folder";
  EXPECT_EQ(home_folder(with({})), own_home);
  EXPECT_EQ(home_folder(with({{"HOME", "/home/ada"}}), unknown_uid()), "/home/ada");
  EXPECT_EQ(home_folder(with({}), unknown_uid()), std::nullopt);
  EXPECT_EQ(home_folder(with({{"HOME", ""}}), unknown_uid()), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::platform
