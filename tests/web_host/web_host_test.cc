/*
 * Compares the control names the host serves with those listed in the driver's README, so that
 * adding, removing or renaming a control on one side alone fails the test. No host is started,
 * since the names come from a static method.
 */
#include "web_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick::web_host {
namespace {

// The controls web/tests/harness/README.md names in its protocol: the
// backticked names in the parentheses of the `/control/<name>` entry.
std::vector<std::string> documented_controls() {
  std::ifstream in(std::filesystem::path(TARNWICK_SOURCE_DIR) / "web/tests/harness/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const size_t entry = readme.find("- `/control/<name>`:");
  if (entry == std::string::npos) return {};
  // The first parenthesis pair after the entry is taken, so a ")" inside the list would cut it
  // short. If "(" is missing, the search from npos also gives npos, and one check covers both.
  const size_t open = readme.find('(', entry);
  const size_t close = readme.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  const std::string listed = readme.substr(open, close - open);
  std::vector<std::string> names;
  // Only lowercase letters between backticks match; a name with a digit, hyphen or underscore
  // would be left out.
  const std::regex name("`([a-z]+)`");
  for (std::sregex_iterator it(listed.begin(), listed.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

TEST(WebHostTest, AnswersExactlyTheControlsTheDriversReadmeLists) {
  std::vector<std::string> documented = documented_controls();
  // An unreadable README also ends here, as its text is then empty.
  ASSERT_FALSE(documented.empty()) << "no control list in web/tests/harness/README.md";
  std::vector<std::string> served;
  for (std::string_view name : WebHost::control_names()) served.emplace_back(name);
  std::sort(documented.begin(), documented.end());
  std::sort(served.begin(), served.end());
  EXPECT_EQ(served, documented);
  // Equal lists can still share a duplicate. Sorting has put equal names side by side, as
  // adjacent_find needs.
  EXPECT_EQ(std::adjacent_find(served.begin(), served.end()), served.end()) << "a control named twice";
}

}  // namespace
}  // namespace tarnwick::web_host
