/*
 * Runs PkexecPrompt with small shell scripts in place of pkexec and checks the outcome it returns.
 * The first tests let the script end in a fixed way or record how it was started, which covers the
 * mapping of statuses, signals and start failures. The later ones let it execute the arguments it
 * was given, so the shell text of Script::source() really runs on temporary files, and then look
 * at what is left on disk. Tests of the bundle replacement need root, since they change owners.
 */
#include "privileged/pkexec_prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::privileged {
namespace {

namespace fs = std::filesystem;
using tarnwick::testing::read_file;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;

// A stand-in for pkexec: a shell script with the given body.
fs::path fake_pkexec(const fs::path& folder, const std::string& body) {
  const fs::path program = folder / "pkexec";
  write_file(program, "#!/bin/sh\n" + body + "\n");
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return program;
}

// Its paths are never touched, since the programs it is handed to do not execute their arguments;
// they only have to be valid UTF-8 to pass the check in run().
const Script kSomeScript = Script::InstallLink{.source = "/a", .link = "/b/c", .temporary = "/b/.t"};

TEST(PkexecPrompt, ExitStatusesBecomeOutcomes) {
  struct Case {
    std::string name;
    std::string body;
    std::optional<PromptError> expected;
  };
  // A 126 is a cancellation whatever was printed, while a 127 is a refusal only when standard
  // error contains "Not authorized", here with a further paragraph after it. Reasons arrive
  // trimmed: "  mv: cannot move" with its two line feeds becomes "mv: cannot move". The signal
  // case has no code because there was no exit status.
  const Case cases[] = {
      {"success", "exit 0", std::nullopt},
      {"dismissed", "echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
       PromptError::cancelled()},
      {"not authorized",
       "echo 'Error executing command as another user: Not authorized' >&2\n"
       "printf '\\nThis incident has been reported.\\n' >&2\nexit 127",
       PromptError::refused()},
      {"127 without a refusal",
       "echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
       PromptError::failed(std::nullopt, "Error executing command as another user: No authentication agent found.")},
      {"127 and nothing said", "exit 127", PromptError::failed(std::nullopt, "")},
      {"the script's own status and what it said", "printf '  mv: cannot move\\n\\n' >&2; exit 3",
       PromptError::failed(3, "mv: cannot move")},
      {"the script's own status alone", "exit 3", PromptError::failed(3, "")},
      {"a signal", "kill -KILL $$", PromptError::failed(std::nullopt, "pkexec ended on signal 9 (Killed)")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PkexecPrompt prompt(fake_pkexec(dir.path(), c.body));
    EXPECT_EQ(prompt.run(kSomeScript), c.expected) << c.name;
  }
}

TEST(PkexecPrompt, AMissingProgramFailsWithTheSystemsReason) {
  TempDir dir;
  PkexecPrompt prompt(dir / "no-pkexec");
  // The failure comes from starting the process, not from an exit status: error 2 with the
  // system's text, where a shell would have reported 127.
  EXPECT_EQ(prompt.run(kSomeScript), PromptError::failed(std::nullopt, "cannot start " + (dir / "no-pkexec").string() +
                                                                           ": No such file or directory (os error 2)"));
}

TEST(PkexecPrompt, RunsTheScriptDetachedFromTheCallersTerminalAndDescriptors) {
  TempDir dir;
  const fs::path seen = dir / "seen";
  fs::create_directory(seen);
  // The script notes how it was started. It looks under /proc/$$, which stays the shell's own
  // process even inside $(...), where /proc/self would be readlink with a pipe as its output.
  // Field 6 of stat is the session id; splitting at spaces works because the program name pkexec
  // has none.
  PkexecPrompt prompt(fake_pkexec(dir.path(), "out='" + seen.string() + "'\n" + R"(
echo $# > "$out/argc"
printf %s "$1" > "$out/arg1"
printf %s "$2" > "$out/arg2"
printf %s "$3" > "$out/arg3"
i=$(readlink /proc/$$/fd/0); echo "$i" > "$out/stdin"
o=$(readlink /proc/$$/fd/1); echo "$o" > "$out/stdout"
[ -e /proc/$$/fd/57 ] && echo open > "$out/leaked"
cut -d' ' -f6 /proc/$$/stat > "$out/session"
echo $$ > "$out/pid"
echo "$LC_ALL" > "$out/locale"
)"));
  // A descriptor this process left open to children: pkexec must not get it.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  // A fixed number lets the script look for it, and dup2 leaves the copy without close-on-exec, so
  // an ordinary fork and exec would pass it on.
  ASSERT_EQ(::dup2(stray, 57), 57);
  const std::optional<PromptError> outcome = prompt.run(kSomeScript);
  ::close(57);
  ::close(stray);

  EXPECT_EQ(outcome, std::nullopt);
  EXPECT_EQ(read_file(seen / "argc"), "3\n");
  EXPECT_EQ(read_file(seen / "arg1"), "/bin/sh");
  EXPECT_EQ(read_file(seen / "arg2"), "-c");
  EXPECT_EQ(read_file(seen / "arg3"), kSomeScript.source());
  EXPECT_EQ(read_file(seen / "stdin"), "/dev/null\n");
  EXPECT_EQ(read_file(seen / "stdout"), "/dev/null\n");
  EXPECT_FALSE(fs::exists(seen / "leaked"));
  // A session of its own, so no terminal to ask on.
  EXPECT_EQ(read_file(seen / "session"), read_file(seen / "pid"));
  EXPECT_EQ(read_file(seen / "locale"), "C\n");
}

TEST(PkexecPrompt, APathThatIsNotUtf8IsRefusedBeforePkexecStarts) {
  TempDir dir;
  // Starting the program would create this file, so its absence at the end shows that nothing was
  // run.
  PkexecPrompt prompt(fake_pkexec(dir.path(), "touch '" + (dir / "started").string() + "'"));
  // The byte FF occurs in no UTF-8 text. In the reason it becomes the replacement character, bytes
  // EF BF BD, which keeps the message itself valid.
  const Script script = Script::InstallLink{.source = "/opt/T\xFF.app/Contents/MacOS/tarnwick",
                                            .link = "/usr/local/bin/tarnwick",
                                            .temporary = "/usr/local/bin/.t"};
  EXPECT_EQ(prompt.run(script),
            PromptError::failed(std::nullopt,
                                "the path /opt/T\xEF\xBF\xBD.app/Contents/MacOS/tarnwick is not valid UTF-8, so it "
                                "was not handed to an administrator"));
  EXPECT_FALSE(fs::exists(dir / "started"));
}

// The scripts themselves, run by /bin/sh through a pkexec that only passes
// the command on.
class RealScriptTest : public ::testing::Test {
 protected:
  // exec with the quoted arguments keeps each one whole and replaces the shell, so the script's
  // exit status is the one PkexecPrompt sees. The script runs as the user of the test.
  std::optional<PromptError> run(const Script& script) {
    PkexecPrompt prompt(fake_pkexec(tools_.path(), "exec \"$@\""));
    return prompt.run(script);
  }

  TempDir tools_;
  TempDir dir_;
};

TEST_F(RealScriptTest, InstallLinkPutsALinkToTheSourceAtTheLinkPath) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& dir)> before;  // prepares dir/bin/tarnwick
    std::string link_folder = "bin";
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path& d) { fs::create_directory(d / "bin"); }},
      {"a link to another copy",
       [](const fs::path& d) {
         fs::create_directory(d / "bin");
         write_file(d / "old-tarnwick", "old");
         fs::create_symlink(d / "old-tarnwick", d / "bin/tarnwick");
       }},
      {"a dangling link",
       [](const fs::path& d) {
         fs::create_directory(d / "bin");
         // Following this link finds nothing, so a script that asks only whether the target exists
         // would take the place for empty.
         fs::create_symlink(d / "gone", d / "bin/tarnwick");
       }},
      {"a link to a folder",
       [](const fs::path& d) {
         fs::create_directory(d / "bin");
         fs::create_directory(d / "elsewhere");
         // Moving a file onto a link to a folder would normally put it inside that folder; the
         // check of elsewhere at the end catches this.
         fs::create_directory_symlink(d / "elsewhere", d / "bin/tarnwick");
       }},
      {"a missing folder", [](const fs::path&) {}, "new/deep/bin"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path source = dir / "Tarnwick.app/Contents/MacOS/tarnwick";
    fs::create_directories(source.parent_path());
    write_file(source, "#!/bin/sh\n");
    c.before(dir.path());
    const fs::path link = dir.path() / c.link_folder / "tarnwick";
    const fs::path temporary = link.parent_path() / ".tarnwick.tarnwick-x.tmp";

    EXPECT_EQ(run(Script::InstallLink{.source = source, .link = link, .temporary = temporary}), std::nullopt) << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_EQ(fs::read_symlink(link), source) << c.name;
    // symlink_status looks at the entry itself, so a leftover link is found even if its target is
    // gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << c.name;
    if (fs::exists(dir / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << "the new link went into the linked folder";
    }
  }
}

TEST_F(RealScriptTest, InstallLinkLeavesSomethingThatIsNotALinkAndEndsWithThree) {
  fs::create_directory(dir_ / "bin");
  write_file(dir_ / "bin/tarnwick", "someone else's");
  fs::create_directory(dir_ / "folder");
  const Script onto_file =
      Script::InstallLink{.source = dir_ / "src", .link = dir_ / "bin/tarnwick", .temporary = dir_ / "bin/.t"};
  const Script onto_folder =
      Script::InstallLink{.source = dir_ / "src", .link = dir_ / "folder", .temporary = dir_ / ".t"};

  // Status 3 with an empty reason is the script's own answer; a failing tool would have left a
  // message on standard error.
  EXPECT_EQ(run(onto_file), PromptError::failed(3, ""));
  EXPECT_EQ(run(onto_folder), PromptError::failed(3, ""));

  EXPECT_EQ(read_file(dir_ / "bin/tarnwick"), "someone else's");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "bin/.t")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / "folder")));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

// The bundle replacement, as root: the copy takes the installed bundle's
// owner and group.
class ReplaceBundleTest : public RealScriptTest {
 protected:
  // Not root's ids, with which the test creates its files, so a new file with these ids can only
  // have got them from the script.
  static constexpr uid_t kOwner = 65534;
  static constexpr gid_t kGroup = 65534;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "NOTICE: the bundle replacement runs as root to change owners; not run";
    staged_ = dir_ / "tmp/tarnwick-update-1/Tarnwick.app";
    fs::create_directories(staged_ / "Contents/MacOS");
    write_file(staged_ / "Contents/MacOS/tarnwick-desktop", "new desktop");
    write_file(staged_ / "Contents/Info.plist", "new plist");
    // A relative link, to show that the copy keeps links as links with their text unchanged.
    fs::create_symlink("tarnwick-desktop", staged_ / "Contents/MacOS/alias");

    target_ = dir_ / "Applications/Tarnwick.app";
    fs::create_directories(target_ / "Contents/MacOS");
    write_file(target_ / "Contents/MacOS/tarnwick-desktop", "old desktop");
    // Absent from the staged tree: it would survive if the new files were merely copied over the
    // old ones.
    write_file(target_ / "Contents/MacOS/old-only", "old");
    for (const auto& entry : fs::recursive_directory_iterator(target_)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kOwner, kGroup), 0);
    }
    ASSERT_EQ(::lchown(target_.c_str(), kOwner, kGroup), 0);
  }

  Script script() const {
    return Script::ReplaceBundle{.staged = staged_,
                                 .target = target_,
                                 .staging = target_.parent_path() / "tw-update-2",
                                 .backup = target_.parent_path() / "tw-previous-3"};
  }

  // lstat reads the owner of a link itself, which matters for alias. A missing path counts as not
  // owned.
  static bool owned_by_owner(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == kOwner && st.st_gid == kGroup;
  }

  fs::path staged_;
  fs::path target_;
};

TEST_F(ReplaceBundleTest, PutsTheNewTreeInPlaceWithTheOldOwnerAndNoBackup) {
  EXPECT_EQ(run(script()), std::nullopt);

  EXPECT_EQ(read_file(target_ / "Contents/MacOS/tarnwick-desktop"), "new desktop");
  EXPECT_EQ(read_file(target_ / "Contents/Info.plist"), "new plist");
  EXPECT_FALSE(fs::exists(target_ / "Contents/MacOS/old-only"));
  EXPECT_EQ(fs::read_symlink(target_ / "Contents/MacOS/alias"), "tarnwick-desktop");
  EXPECT_TRUE(owned_by_owner(target_));
  for (const auto& entry : fs::recursive_directory_iterator(target_)) {
    EXPECT_TRUE(owned_by_owner(entry.path())) << entry.path();
  }
  EXPECT_FALSE(fs::exists(target_.parent_path() / "tw-update-2"));
  EXPECT_FALSE(fs::exists(target_.parent_path() / "tw-previous-3"));
  // The staged copy is the caller's to remove.
  EXPECT_TRUE(fs::exists(staged_));
}

TEST_F(ReplaceBundleTest, AFailedCopyLeavesTheInstalledBundleAndNoStagingFolder) {
  fs::remove_all(staged_ / "Contents");
  ASSERT_TRUE(fs::remove(staged_));

  const std::optional<PromptError> outcome = run(script());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->kind(), PromptError::Kind::kFailed);
  EXPECT_EQ(outcome->code(), 1);
  // The wording of cp differs between systems, so only its name is looked for; code 1 is its exit
  // status passed on by the script.
  EXPECT_NE(outcome->reason().find("cp"), std::string::npos) << outcome->reason();

  EXPECT_EQ(read_file(target_ / "Contents/MacOS/tarnwick-desktop"), "old desktop");
  EXPECT_TRUE(owned_by_owner(target_ / "Contents/MacOS/old-only"));
  EXPECT_FALSE(fs::exists(target_.parent_path() / "tw-update-2"));
  EXPECT_FALSE(fs::exists(target_.parent_path() / "tw-previous-3"));
}

}  // namespace
}  // namespace tarnwick::privileged
