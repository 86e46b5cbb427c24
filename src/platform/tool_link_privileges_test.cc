// The installer where rights and space run out: as the unprivileged user
// nobody (tests run as root here, and root writes anywhere), on a full
// volume, and with its default link path in a mount namespace of its own
// where a temporary folder stands in for /usr/local, so the machine's own
// /usr/local/bin is never touched. Cases that cannot run here are skipped
// with a notice.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/storage/run_as_nobody_test_support.h"
#include "platform/tool_link.h"
#include "platform/tool_link_test_support.h"
#include "privileged/pkexec_prompt.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::platform::tool_link {
namespace {

namespace fs = std::filesystem;
using core::storage::test_support::RunAsNobody;
using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using test_support::RunningFromBundle;

// Counts the direct entries only. A dangling link counts as one, and a folder that cannot be
// opened throws, so a missing folder never passes for an empty one.
size_t entries_in(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Builds the whole error a refused install must give, for comparison in one go. The "escalate"
// entry is the text "true", not a boolean, and "command" carries the line the user can run by
// hand.
AppError permission_denied(std::string message, const fs::path& path, const std::string& system_error,
                           const std::string& manual) {
  return AppError::permission_denied(std::move(message))
      .with_context("path", path.string())
      .with_context("systemError", system_error)
      .with_context("escalate", "true")
      .with_context("command", manual);
}

class InstallAsNobodyTest : public core::storage::test_support::RunAsNobodyTest {};

TEST_F(InstallAsNobodyTest, WhereTheUserMayNotWriteTheErrorOffersTheAdministratorInstall) {
  // The paths are worked out ahead of the branches because both the side that prepares the folders
  // and the side that installs into them use them.
  const fs::path source = folder() / "tarnwick";
  const fs::path locked = folder() / "bin";                       // root's, 0755
  const fs::path unmade = folder() / "root-owned/usr/local/bin";  // under root's 0755 folder
  const fs::path sticky = folder() / "sticky";                    // 1777 with root's link in it
  if (!RunAsNobody::in_child()) {
    write_file(source, "#!/bin/sh\n");
    fs::create_directory(locked);
    fs::create_directory(folder() / "root-owned");
    fs::create_directory(sticky);
    // create_directory takes no mode, so the sticky bit needs its own call. In such a folder
    // anyone may add an entry, but a user who owns neither the folder nor the entry may not
    // replace it.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    // The target is never created. The link only has to belong to root and keep its text, which is
    // read back at the end.
    fs::create_symlink(folder() / "old", sticky / "tarnwick");
  }
  if (in_child()) {
    // Mode 0755 lets nobody look into the folder but not add to it, so making the link fails with
    // error 13. The error names the folder, not the link.
    const Status into_locked = install_into(source, locked / "tarnwick");
    ASSERT_FALSE(into_locked.ok());
    EXPECT_EQ(into_locked.error(),
              permission_denied("Writing to " + locked.string() + " needs an admin.", locked,
                                "Permission denied (os error 13)", manual_command(source, locked / "tarnwick")));

    // Creation already fails at "usr", the first missing level, yet the error names the whole
    // missing folder down to "bin".
    const Status into_unmade = install_into(source, unmade / "tarnwick");
    ASSERT_FALSE(into_unmade.ok());
    EXPECT_EQ(into_unmade.error(),
              permission_denied(unmade.string() + " does not exist, and creating it needs an admin.", unmade,
                                "Permission denied (os error 13)", manual_command(source, unmade / "tarnwick")));

    // The temporary link can be made, but root's link may not be replaced.
    const Status over_sticky = install_into(source, sticky / "tarnwick");
    ASSERT_FALSE(over_sticky.ok());
    // The sticky folder answers with error 1, not the 13 of the two cases above, and here the path
    // is the link itself.
    EXPECT_EQ(over_sticky.error(),
              permission_denied("Replacing " + (sticky / "tarnwick").string() + " needs an admin.", sticky / "tarnwick",
                                "Operation not permitted (os error 1)", manual_command(source, sticky / "tarnwick")));
    return;
  }
  // A skip recorded in a helper does not leave this function, so without this return the checks
  // below would run on folders no install was tried on.
  if (IsSkipped()) return;
  EXPECT_EQ(entries_in(locked), 0u);
  // Zero entries means that not even the first missing level, "usr", was made.
  EXPECT_EQ(entries_in(folder() / "root-owned"), 0u);
  EXPECT_EQ(entries_in(sticky), 1u) << "the temporary link was left behind";
  EXPECT_EQ(fs::read_symlink(sticky / "tarnwick"), folder() / "old");
}

TEST(InstallOnAFullVolume, SaysTheDiskIsFullAndOffersNoAdministrator) {
  TempDir dir;
  const fs::path volume = dir / "small";
  fs::create_directory(volume);
  // Room for the root folder, bin and one file: the link cannot be made.
  if (::mount("tarnwick-test", volume.c_str(), "tmpfs", 0, "size=64k,nr_inodes=3") != 0) {
    GTEST_SKIP() << "NOTICE: cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the full-volume install was not run";
  }
  // The root folder holds one of the three inodes, and "bin" and "filler" take the other two. A
  // link needs a fourth, so it fails with no space left although most of the 64k is unused.
  fs::create_directory(volume / "bin");
  write_file(volume / "filler", "");

  const Status installed = install_into(dir / "tarnwick", volume / "bin/tarnwick");
  // Counted while the volume is still mounted, as "bin" is out of reach afterwards. The assertions
  // wait until after the unmount, because a failing ASSERT returns at once and would leave the
  // volume mounted.
  const size_t left = entries_in(volume / "bin");
  ::umount2(volume.c_str(), MNT_DETACH);

  ASSERT_FALSE(installed.ok());
  // There is no "escalate" or "command" entry here: an administrator would meet the same full
  // disk.
  EXPECT_EQ(installed.error(),
            AppError(ErrorCode::kIo, "Installing the tarnwick command failed: there is no space left on the disk.")
                .with_context("path", (volume / "bin").string())
                .with_context("systemError", "No space left on device (os error 28)")
                .with_context("cause", "noSpace"));
  EXPECT_EQ(left, 0u);
}

// Runs `action` in a child process, in a mount namespace of its own where
// `usr_local` is bind-mounted over /usr/local, as nobody when asked. Answers
// what the action returned, or sets `skipped` when the namespace cannot be
// made here.
std::string with_private_usr_local(const fs::path& usr_local, bool as_nobody,
                                   const std::function<std::string()>& action, std::string& skipped) {
  // The child has its own copy of memory after the fork, so its answer can only come back as
  // bytes: it writes to ends[1] and the parent reads from ends[0].
  int ends[2];
  if (::pipe(ends) != 0) {
    skipped = "NOTICE: no pipe";
    return "";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    std::string out;
    // The order matters. The new namespace starts with the old one's mount propagation, so
    // everything is made private before the bind mount, which could otherwise show up outside.
    // Mounting needs root, so it also comes before the change to nobody. Nothing is unmounted,
    // since the namespace goes away with the child.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(usr_local.c_str(), "/usr/local", nullptr, MS_BIND, nullptr) != 0) {
      out = std::string("skip:") + std::strerror(errno);
    } else if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0)) {
      // The groups are dropped before the user id, because a process that has given up root may no
      // longer change them.
      out = std::string("skip:cannot become nobody: ") + std::strerror(errno);
    } else {
      // A failed expectation in the child would not reach the parent's test result, so actions
      // return text and the parent compares it.
      out = "ran:" + action();
    }
    const char* data = out.data();
    size_t left = out.size();
    // One write may take only part of the text, so the loop goes on from where it stopped. The
    // child then leaves through _exit, which runs no destructors on its copies of the fixture's
    // objects.
    while (left > 0) {
      const ssize_t n = ::write(ends[1], data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  // The parent has closed its own write end, or the read loop would never see the end of the data.
  // It reads everything before waiting, as a child blocked on a full pipe could not exit.
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  ::waitpid(pid, nullptr, 0);
  if (out.starts_with("skip:")) {
    skipped = "NOTICE: no private mount namespace here (" + out.substr(5) + "): the default link path was not tried";
    return "";
  }
  // A child that died before writing leaves an empty text. It comes back as an ordinary result, so
  // the caller's comparison fails instead of the test being skipped.
  if (!out.starts_with("ran:")) return "the child process ended early: " + out;
  return out.substr(4);
}

std::string outcome(const Result<CommandLineStatus>& result) {
  return result.ok() ? to_json(*result).dump() : result.error().to_json().dump();
}

class DefaultLinkPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "NOTICE: a private mount namespace needs root; the default link path was not tried";
    // nobody must be able to look into the folder but not write to it, which the missing-folder
    // test relies on.
    ASSERT_EQ(::chmod(usr_local_.path().c_str(), 0755), 0);
    // symlink_status does not follow the link, so a dangling one still counts as existing.
    real_link_existed_ = fs::exists(fs::symlink_status(kLinkPath));
    source_ = fs::canonical(bundle_.source());
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp. real_link_existed_ would still be false then, and
    // a machine with the command installed would fail here.
    if (IsSkipped()) return;
    EXPECT_EQ(fs::exists(fs::symlink_status(kLinkPath)), real_link_existed_) << "the machine's own link path changed";
  }

  // The link path is the one seen inside the namespace, not the temporary folder's.
  CommandLineStatus linked() const {
    return {.state = CommandLineState::kLinked,
            .source_path = source_,
            .link_path = kLinkPath,
            .current_target = source_,
            .manual_command = manual_command(source_, kLinkPath)};
  }

  RunningFromBundle bundle_;
  TempDir usr_local_;
  fs::path source_;
  bool real_link_existed_ = false;
};

TEST_F(DefaultLinkPathTest, InstallsIntoUsrLocalBin) {
  fs::create_directory(usr_local_ / "bin");
  std::string skipped;
  const std::string got = with_private_usr_local(
      usr_local_.path(), false,
      [] {
        // The status is taken before the install as well, so one run shows the change from absent
        // to linked.
        const std::string before = to_json(command_line_status()).dump();
        return before + "\n" + outcome(install_command_line());
      },
      skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;

  CommandLineStatus absent = linked();
  absent.state = CommandLineState::kAbsent;
  absent.current_target.reset();
  EXPECT_EQ(got, to_json(absent).dump() + "\n" + to_json(linked()).dump());
  // The bind mount shares the folder itself, so the link made in the child is visible here under
  // the temporary path.
  EXPECT_EQ(fs::read_symlink(usr_local_ / "bin/tarnwick"), source_);
}

TEST_F(DefaultLinkPathTest, AMissingUsrLocalBinNeedsAnAdministratorToCreate) {
  std::string skipped;
  // "bin" is left out on purpose and the child runs as nobody, so the install has to create a
  // folder in one that root owns.
  const std::string got = with_private_usr_local(
      usr_local_.path(), true, [] { return outcome(install_command_line()); }, skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;

  EXPECT_EQ(got, permission_denied("/usr/local/bin does not exist, and creating it needs an admin.", "/usr/local/bin",
                                   "Permission denied (os error 13)", manual_command(source_, kLinkPath))
                     .to_json()
                     .dump());
  EXPECT_EQ(entries_in(usr_local_.path()), 0u);
}

TEST_F(DefaultLinkPathTest, TheAdministratorScriptCreatesTheFolderAndTheLink) {
  const fs::path pkexec = bundle_.folder() / "pkexec";
  write_file(pkexec, "#!/bin/sh\nexec \"$@\"\n");
  fs::permissions(pkexec, fs::perms::owner_all);
  std::string skipped;
  const std::string got = with_private_usr_local(
      usr_local_.path(), false,
      [&] {
        privileged::PkexecPrompt prompt(pkexec);
        const std::string installed = outcome(install_command_line_as_admin(prompt));
        return installed + "\n" + to_json(command_line_status()).dump();
      },
      skipped);
  if (!skipped.empty()) GTEST_SKIP() << skipped;

  EXPECT_EQ(got, to_json(linked()).dump() + "\n" + to_json(linked()).dump());
  EXPECT_EQ(fs::read_symlink(usr_local_ / "bin/tarnwick"), source_);
}

}  // namespace
}  // namespace tarnwick::platform::tool_link
