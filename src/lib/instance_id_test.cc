/*
 * Pins down when desktop_application_id keeps the base id and when it appends a suffix, given an
 * environment and the account's home. The tests go through id_in, which puts a map in place of the
 * real process environment, so no test reads or changes actual variables. One test checks single
 * cases against the base id; the other compares ids with each other.
 */
#include "lib/instance_id.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace tarnwick::lib {
namespace {

using Environment = std::map<std::string, std::string>;

std::string id_in(const Environment& environment, const std::optional<std::string>& account_home) {
  return desktop_application_id(
      "io.tarnwick.desktop",
      [&](const char* name) -> const char* {
        // A name missing from the map gives a null pointer, as getenv does for an unset variable.
        // The text returned for a found name belongs to the map, so it stays valid while id_in
        // runs.
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      account_home);
}

TEST(DesktopApplicationIdTest, OnlyADataFolderElsewhereGetsAnIdOfItsOwn) {
  struct Case {
    const char* name;
    Environment environment;
    // With no account home there is no usual place to compare with, so even an ordinary HOME gets
    // an id of its own.
    std::optional<std::string> account_home;
    bool own;
  };
  const Case cases[] = {
      {"HOME only", {{"HOME", "/home/ada"}}, "/home/ada", false},
      {"XDG_DATA_HOME at the usual place",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/home/ada/.local/share"}},
       "/home/ada",
       false},
      {"XDG_DATA_HOME elsewhere", {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/tmp/test/data"}}, "/home/ada", true},
      {"no HOME, XDG_DATA_HOME set", {{"XDG_DATA_HOME", "/tmp/test/data"}}, "/home/ada", true},
      {"neither", {}, "/home/ada", false},
      // HOME moves the data folder as much as XDG_DATA_HOME does.
      {"HOME not the account's", {{"HOME", "/tmp/other"}}, "/home/ada", true},
      {"XDG_DATA_HOME at the usual place of another HOME",
       {{"HOME", "/tmp/other"}, {"XDG_DATA_HOME", "/tmp/other/.local/share"}},
       "/home/ada",
       true},
      {"an account without a home", {{"HOME", "/home/ada"}}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = id_in(c.environment, c.account_home);
    if (c.own) {
      // Only the start of the suffix is fixed here; what follows the "f" is left open.
      EXPECT_TRUE(id.starts_with("io.tarnwick.desktop.f")) << id;
    } else {
      EXPECT_EQ(id, "io.tarnwick.desktop");
    }
  }
}

TEST(DesktopApplicationIdTest, TwoHomesAreTwoProgramsWhateverTheAccountsHome) {
  const std::optional<std::string> accounts[] = {"/home/ada", "/tmp/one", std::nullopt};
  // The account "/tmp/one" is the mixed case: HOME=/tmp/one is then the usual place and gives the
  // plain id, while /tmp/two gives a suffixed one. The two must still differ.
  for (const std::optional<std::string>& account : accounts) {
    SCOPED_TRACE(account.value_or("no account home"));
    EXPECT_NE(id_in({{"HOME", "/tmp/one"}}, account), id_in({{"HOME", "/tmp/two"}}, account));
    // One data folder, one program, however it is named.
    EXPECT_EQ(id_in({{"HOME", "/tmp/one"}}, account), id_in({{"XDG_DATA_HOME", "/tmp/one/.local/share"}}, account));
  }
}

}  // namespace
}  // namespace tarnwick::lib
