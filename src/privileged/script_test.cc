#include "privileged/script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tarnwick::privileged {
namespace {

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
