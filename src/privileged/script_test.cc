#include "privileged/script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarnwick::privileged {
namespace {

// What /bin/sh prints for `printf %s WORD`.
std::string printed_by_shell(const std::string& word) {
  const std::string command = "printf %s " + word;
  FILE* pipe = ::popen(command.c_str(), "r");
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

TEST(ScriptSource, InstallLinkMakesTheFolderRefusesANonLinkAndRenamesWithoutFollowing) {
  const Script script = Script::InstallLink{
      .source = "/opt/Tarnwick.app/Contents/MacOS/tarnwick",
      .link = "/usr/local/bin/tarnwick",
      .temporary = "/usr/local/bin/.tarnwick.tarnwick-1.tmp",
  };
  EXPECT_EQ(
      script.source(),
      "/bin/mkdir -p '/usr/local/bin' || exit 1\n"
      "if [ -e '/usr/local/bin/tarnwick' ] && [ ! -L '/usr/local/bin/tarnwick' ]; then exit 3; fi\n"
      "/bin/ln -s '/opt/Tarnwick.app/Contents/MacOS/tarnwick' '/usr/local/bin/.tarnwick.tarnwick-1.tmp' || exit 1\n"
      "/bin/mv -f -T '/usr/local/bin/.tarnwick.tarnwick-1.tmp' '/usr/local/bin/tarnwick' || "
      "{ /bin/rm -f '/usr/local/bin/.tarnwick.tarnwick-1.tmp'; exit 1; }");
}

TEST(ScriptSource, InstallLinkWithoutAFolderCreatesTheRoot) {
  const Script script = Script::InstallLink{.source = "/it's/tarnwick", .link = "tarnwick", .temporary = "t"};
  EXPECT_EQ(script.source(),
            "/bin/mkdir -p '/' || exit 1\n"
            "if [ -e 'tarnwick' ] && [ ! -L 'tarnwick' ]; then exit 3; fi\n"
            "/bin/ln -s '/it'\\''s/tarnwick' 't' || exit 1\n"
            "/bin/mv -f -T 't' 'tarnwick' || { /bin/rm -f 't'; exit 1; }");
}

TEST(ScriptSource, ReplaceBundleCopiesTakesTheOwnerSwapsAndRemovesTheBackup) {
  const Script script = Script::ReplaceBundle{
      .staged = "/tmp/tarnwick-update-1/Tarnwick.app",
      .target = "/opt/Tarnwick.app",
      .staging = "/opt/tw-update-2",
      .backup = "/opt/tw-previous-3",
  };
  EXPECT_EQ(script.source(),
            "/bin/cp -a -T '/tmp/tarnwick-update-1/Tarnwick.app' '/opt/tw-update-2' || "
            "{ /bin/rm -rf '/opt/tw-update-2'; exit 1; }\n"
            "/bin/chown -R -h \"$(/usr/bin/stat -c %u:%g '/opt/Tarnwick.app')\" '/opt/tw-update-2' || "
            "{ /bin/rm -rf '/opt/tw-update-2'; exit 1; }\n"
            "/bin/mv -T '/opt/Tarnwick.app' '/opt/tw-previous-3' || { /bin/rm -rf '/opt/tw-update-2'; exit 1; }\n"
            "if ! /bin/mv -T '/opt/tw-update-2' '/opt/Tarnwick.app'; then "
            "/bin/mv -T '/opt/tw-previous-3' '/opt/Tarnwick.app'; /bin/rm -rf '/opt/tw-update-2'; exit 1; fi\n"
            "/bin/rm -rf '/opt/tw-previous-3'\n"
            "/usr/bin/touch '/opt/Tarnwick.app'");
}

}  // namespace
}  // namespace tarnwick::privileged
