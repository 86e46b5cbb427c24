/*
 * Checks the quoting of each path twice: against the exact expected text, and by letting /bin/sh
 * read the word back. The second check shows that blanks, substitutions and quotes reach a command
 * as plain bytes.
 */
#include "support/shell_quote.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarnwick::support {
namespace {

// What /bin/sh prints for `printf %s WORD`.
std::string printed_by_shell(const std::string& word) {
  // %s takes the word as data and adds no newline, so the output can be compared with the path
  // byte for byte.
  const std::string command = "printf %s " + word;
  FILE* pipe = ::popen(command.c_str(), "r");
  // Failures come back as marker text, which then fails the comparison with the path.
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<shell failed>";
  return out;
}

TEST(ShellQuote, TheShellReadsEveryWordBackAsThePath) {
  struct Case {
    std::string path;
    std::string quoted;
  };
  // Each ' becomes four characters, so the path of two quotes gives 1 + 4 + 4 + 1 = 10.
  const Case cases[] = {
      {"/usr/local/bin/tarnwick", "'/usr/local/bin/tarnwick'"},
      {"/Applications/My Apps/Tarnwick.app", "'/Applications/My Apps/Tarnwick.app'"},
      {"/tmp/it's", "'/tmp/it'\\''s'"},
      {"''", "''\\'''\\'''"},
      {"/tmp/$(touch /tmp/tarnwick-pwned)", "'/tmp/$(touch /tmp/tarnwick-pwned)'"},
      {"/tmp/`id`", "'/tmp/`id`'"},
      {"/tmp/a\nb", "'/tmp/a\nb'"},
      {"-n", "'-n'"},
      {"/tmp/\\ \"x\" ; & | * ? ~ #", "'/tmp/\\ \"x\" ; & | * ? ~ #'"},
      {"/tmp/caf\xC3\xA9", "'/tmp/caf\xC3\xA9'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    const std::string quoted = shell_quote(c.path);
    EXPECT_EQ(quoted, c.quoted) << c.path;
    EXPECT_EQ(printed_by_shell(quoted), c.path) << quoted;
  }
}

TEST(ShellQuote, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  EXPECT_EQ(shell_quote("/tmp/\xFF.x"), "'/tmp/\xEF\xBF\xBD.x'");
}

}  // namespace
}  // namespace tarnwick::support
