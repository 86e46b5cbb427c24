// Installing a downloaded archive into a bundle of the test's own and
// starting its new executable (a script that writes down how it was run).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/atomic_write.h"
#include "core/storage/fault_injecting_file_system.h"
#include "platform/bundle_paths.h"
#include "platform/tool_link.h"
#include "testing/matchers.h"
#include "update/sequences.h"
#include "update/update_path.h"
#include "update_client/bundle_updater.h"
#include "update_client/updater_test_support.h"

namespace tarnwick::update_client {
namespace {

using bundle_replace::test_support::Entry;
using bundle_replace::test_support::make_archive;
using bundle_replace::test_support::names_in;
using test_support::lines_of;
using test_support::UpdaterFixture;
using test_support::wait_for_file;
using ::testing::ElementsAre;
using testing::read_file;
using testing::write_file;
using update::StepOutcome;
using update::UpdateFault;

const StepOutcome kDone = std::monostate();

// The new executable: writes its arguments (one a line), its descriptors
// and its session, then its pid, each file whole.
std::string logging_script(const std::filesystem::path& log) {
  return "#!/bin/sh\n"
         "log='" +
         log.string() +
         "'\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$log/argv.part\"\n"
         "ls /proc/$$/fd > \"$log/fds\"\n"
         "cut -d' ' -f6 /proc/$$/stat > \"$log/session\"\n"
         "echo $$ > \"$log/pid\"\n"
         "mv \"$log/argv.part\" \"$log/argv\"\n";
}

class InstallTest : public ::testing::Test {
 protected:
  static std::string archive_with(const std::string& executable_name, const std::filesystem::path& log) {
    return make_archive({
        Entry{"Tarnwick.app", "dir"},
        Entry{"Tarnwick.app/Contents/Info.plist", "file", "<plist/>"},
        Entry{"Tarnwick.app/Contents/MacOS/" + executable_name, "file", logging_script(log), "", 0755},
    });
  }

  void SetUp() override {
    std::filesystem::create_directories(log_);
    write_file(bundle_ / "Contents/Info.plist", "old");
    write_file(executable_, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(executable_, std::filesystem::perms::owner_all);
  }

  // Checks and downloads, so that an install can follow.
  void download(UpdaterFixture& f) {
    f.script_manifest();
    ASSERT_EQ(f.updater().check(),
              update::CheckOutcome(std::optional<update::Release>(update::Release{"0.5.0", "2026-03-01", "Fixes"})));
    f.script_archive();
    ASSERT_EQ(f.updater().download({}), kDone);
  }

  testing::TempDir top_;
  std::filesystem::path log_ = top_ / "log";
  std::filesystem::path bundle_ = top_ / "apps/Tarnwick.app";
  std::filesystem::path executable_ = bundle_ / "Contents/MacOS/tarnwick-desktop";
  platform::ScopedRunningBinary running_{executable_};
};

TEST_F(InstallTest, ReplacesTheBundleStartsTheNewExecutableAndQuits) {
  UpdaterFixture f(archive_with("tarnwick-desktop", log_));
  const std::vector<std::string> arguments = {"--project", "two words", "", "ünïcode"};
  f.parts.arguments = arguments;
  // A descriptor this process leaves open to its children: the new one must
  // not get it.
  const int leaked = ::dup2(::open("/dev/null", O_RDONLY), 77);
  ASSERT_EQ(leaked, 77);
  download(f);

  EXPECT_EQ(f.updater().install_and_restart(), kDone);
  EXPECT_EQ(f.quits, 1);
  ASSERT_TRUE(wait_for_file(log_ / "argv")) << "the new executable did not run";
  EXPECT_EQ(lines_of(read_file(log_ / "argv")), arguments);
  const std::vector<std::string> fds = lines_of(read_file(log_ / "fds"));
  EXPECT_THAT(fds, ::testing::IsSupersetOf({"0", "1", "2"}));
  EXPECT_THAT(fds, ::testing::Not(::testing::Contains("77")));
  // Its own session: its session id is its pid.
  EXPECT_EQ(read_file(log_ / "session"), read_file(log_ / "pid"));
  EXPECT_THAT(names_in(bundle_.parent_path()), ElementsAre("Tarnwick.app"));
  ::close(leaked);
}

TEST_F(InstallTest, WithoutAPendingUpdateOrItsBytesThereIsNothingToInstall) {
  UpdaterFixture f(archive_with("tarnwick-desktop", log_));
  EXPECT_EQ(f.updater().install_and_restart(), StepOutcome(UpdateFault::kCorruptDownload));
  f.script_manifest();
  ASSERT_TRUE(std::holds_alternative<std::optional<update::Release>>(f.updater().check()));
  EXPECT_EQ(f.updater().install_and_restart(), StepOutcome(UpdateFault::kCorruptDownload));
  EXPECT_EQ(f.quits, 0);
}

TEST_F(InstallTest, OutsideABundleTheInstallFailsAndTheBytesStay) {
  UpdaterFixture f(archive_with("tarnwick-desktop", log_));
  download(f);
  platform::ScopedRunningBinary elsewhere(top_ / "log");
  EXPECT_EQ(f.updater().install_and_restart(), StepOutcome(UpdateFault::kInstallFailed));
  EXPECT_TRUE(f.updater().holds_archive());
}

TEST_F(InstallTest, AFailedReplacementSaysWhyAndKeepsTheBytesForAnotherAttempt) {
  UpdaterFixture f(archive_with("tarnwick-desktop", log_));
  core::storage::FaultInjectingFileSystem fs;
  fs.fail_nth(core::storage::FileOp::kMakeDirectory, 1, EACCES);
  f.parts.replace_seams.file_system = &fs;
  f.parts.privileged =
      std::make_shared<bundle_replace::test_support::AnsweringPrompt>(privileged::PromptError::cancelled());
  download(f);
  const size_t requests = f.client->request_count();

  ::setenv("TARNWICK_LOCAL_DIAGNOSTIC", "", 1);
  ::testing::internal::CaptureStdout();
  const StepOutcome failed = f.updater().install_and_restart();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ::unsetenv("TARNWICK_LOCAL_DIAGNOSTIC");
  EXPECT_EQ(failed, StepOutcome(UpdateFault::kInstallFailed));
  EXPECT_EQ(printed,
            "TARNWICK_LOCAL_DIAGNOSTIC bundle replacement failed at Privileged: the administrator prompt was "
            "cancelled\n");
  EXPECT_TRUE(f.updater().holds_archive());
  EXPECT_EQ(read_file(bundle_ / "Contents/Info.plist"), "old");

  // Without the variable nothing is printed.
  fs.fail_nth(core::storage::FileOp::kMakeDirectory, 1, EACCES);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(f.updater().install_and_restart(), StepOutcome(UpdateFault::kInstallFailed));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // The next attempt uses the same bytes: nothing is asked for again.
  EXPECT_EQ(f.updater().install_and_restart(), kDone);
  EXPECT_EQ(f.client->request_count(), requests);
  EXPECT_TRUE(wait_for_file(log_ / "argv"));
}

// Hands every call to the updater it wraps. While `writing` is set, a store
// write starts as the install is handed over, that is once the update path
// counted none in flight, and lasts `ends_after`, or until the install has
// answered when that is none.
class WritesAfterTheGuard final : public update::Updater {
 public:
  explicit WritesAfterTheGuard(std::shared_ptr<update::Updater> inner) : inner_(std::move(inner)) {}
  update::CheckOutcome check() override { return inner_->check(); }
  StepOutcome download(const update::ProgressCallback& progress) override { return inner_->download(progress); }
  StepOutcome install_and_restart() override {
    std::unique_ptr<core::storage::WriteInFlight> saving;
    if (writing) saving = std::make_unique<core::storage::WriteInFlight>();
    std::thread ends;
    if (saving && ends_after) {
      ends = std::thread([&saving, after = *ends_after] {
        std::this_thread::sleep_for(after);
        saving.reset();
      });
    }
    const StepOutcome outcome = inner_->install_and_restart();
    if (ends.joinable()) ends.join();
    outcomes.push_back(outcome);
    return outcome;
  }
  bool writing = false;
  std::optional<std::chrono::milliseconds> ends_after;
  std::vector<StepOutcome> outcomes;

 private:
  std::shared_ptr<update::Updater> inner_;
};

struct WriteCase {
  const char* name;
  // How long the updater waits for writes to end.
  std::chrono::milliseconds wait;
  // How long the write that starts after the guard lasts; none: longer
  // than the wait.
  std::optional<std::chrono::milliseconds> lasts;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class WriteAfterTheGuardTest : public InstallTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteAfterTheGuardTest, HoldsTheInstallBackUntilItEndsWithTheBundleUntouched) {
  const WriteCase& c = GetParam();
  Waits waits;
  waits.writes_to_end = c.wait;
  UpdaterFixture f(archive_with("tarnwick-desktop", log_), waits);
  f.updater();
  auto updater = std::make_shared<WritesAfterTheGuard>(f.built);
  update::UpdatePath path("0.4.0", std::make_shared<update::test_support::FakeClock>(1), updater);
  f.script_manifest();
  ASSERT_THAT(path.check(true), testing::IsOk());
  f.script_archive();
  ASSERT_THAT(path.download({}), testing::IsOk());

  updater->writing = true;
  updater->ends_after = c.lasts;
  const Status first = update::install_update(path);
  if (!c.lasts) {
    EXPECT_EQ(updater->outcomes.back(), StepOutcome(UpdateFault::kWriteInFlight));
    EXPECT_THAT(first, testing::HasContext("reason", "writeInFlight"));
    EXPECT_EQ(f.quits, 0);
    EXPECT_FALSE(std::filesystem::exists(log_ / "argv"));
    EXPECT_TRUE(f.updater().holds_archive());
    EXPECT_TRUE(path.status().downloaded);
    // Held back before anything changed: the installed bundle is as it was.
    EXPECT_EQ(read_file(bundle_ / "Contents/Info.plist"), "old");
    EXPECT_THAT(names_in(bundle_.parent_path()), ElementsAre("Tarnwick.app"));
    // Once the write is over, the same download installs and restarts.
    updater->writing = false;
    EXPECT_THAT(update::install_update(path), testing::IsOk());
  } else {
    EXPECT_THAT(first, testing::IsOk());
  }
  EXPECT_EQ(updater->outcomes.back(), kDone);
  EXPECT_EQ(read_file(bundle_ / "Contents/Info.plist"), "<plist/>");
  EXPECT_EQ(f.quits, 1);
  EXPECT_TRUE(wait_for_file(log_ / "argv"));
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteAfterTheGuardTest,
                         ::testing::Values(WriteCase{"OneThatDoesNotEndHoldsTheRestartBack",
                                                     std::chrono::milliseconds(100), std::nullopt},
                                           WriteCase{"OneThatEndsWithinTheWaitLetsTheRestartGoOn",
                                                     std::chrono::seconds(20), std::chrono::milliseconds(100)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The new bundle has no executable of the running one's name.
TEST_F(InstallTest, ANewExecutableThatCannotStartIsInstallFailed) {
  UpdaterFixture f(archive_with("other-name", log_));
  download(f);
  EXPECT_EQ(f.updater().install_and_restart(), StepOutcome(UpdateFault::kInstallFailed));
  EXPECT_EQ(f.quits, 0);
  EXPECT_TRUE(f.updater().holds_archive());
}

// ---- From the program's own bundle ----------------------------------------------

// The test program run again from a copy inside a bundle, with no path
// pinned: the process finds its executable as the program does. The copy
// does two installs, the first of which replaces the bundle (and so the
// running file) but cannot start its successor.
constexpr char kOwnBundleVariable[] = "TARNWICK_INSTALL_TEST_FOLDER";

// Runs this test in a copy of the test program at `executable`, with `folder`
// handed over; the copy's output in `output`. True when the copy passed.
bool passes_when_run_from(const std::filesystem::path& executable, const std::filesystem::path& folder,
                          std::string* output) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  int ends[2];
  if (::pipe(ends) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::close(ends[0]);
    ::setenv(kOwnBundleVariable, folder.c_str(), 1);
    ::execl(executable.c_str(), executable.c_str(), filter.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output->find("[  PASSED  ] 1 test") != std::string::npos;
}

TEST(InstallFromItsOwnBundleTest, TwoInstallsInOneProcessBothFindWhereItRuns) {
  if (const char* handed = std::getenv(kOwnBundleVariable)) {
    const std::filesystem::path top = handed;
    const std::filesystem::path bundle = top / "apps/Tarnwick.app";
    const std::filesystem::path mac_os = std::filesystem::canonical(bundle) / "Contents/MacOS";
    ASSERT_EQ(platform::running_binary(), mac_os / "tarnwick-desktop");
    const std::string tool = "#!/bin/sh\nexit 0\n";

    // The first release's bundle has no executable of the running one's
    // name: it replaces the bundle, then cannot be started.
    UpdaterFixture f(make_archive({
        Entry{"Tarnwick.app", "dir"},
        Entry{"Tarnwick.app/Contents/Info.plist", "file", "first"},
        Entry{"Tarnwick.app/Contents/MacOS/other-name", "file", tool, "", 0755},
        Entry{"Tarnwick.app/Contents/MacOS/tarnwick", "file", tool, "", 0755},
    }));
    f.script_manifest("0.5.0");
    ASSERT_TRUE(std::holds_alternative<std::optional<update::Release>>(f.updater().check()));
    f.script_archive();
    ASSERT_EQ(f.updater().download({}), kDone);
    ::setenv("TARNWICK_LOCAL_DIAGNOSTIC", "", 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(f.updater().install_and_restart(), StepOutcome(UpdateFault::kInstallFailed));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ::unsetenv("TARNWICK_LOCAL_DIAGNOSTIC");
    EXPECT_THAT(printed, ::testing::StartsWith("TARNWICK_LOCAL_DIAGNOSTIC restart failed: "));
    EXPECT_EQ(read_file(bundle / "Contents/Info.plist"), "first");

    // The running file is gone now, and the program still knows where it
    // runs: the command line installer finds the tool of the new bundle.
    EXPECT_EQ(platform::running_binary(), mac_os / "tarnwick-desktop");
    EXPECT_EQ(platform::tool_link::bundled_command(), mac_os / "tarnwick");

    // The second release starts: it is installed over the first.
    f.archive = make_archive({
        Entry{"Tarnwick.app", "dir"},
        Entry{"Tarnwick.app/Contents/Info.plist", "file", "second"},
        Entry{"Tarnwick.app/Contents/MacOS/tarnwick-desktop", "file", logging_script(top / "log"), "", 0755},
        Entry{"Tarnwick.app/Contents/MacOS/tarnwick", "file", tool, "", 0755},
    });
    f.script_manifest("0.6.0");
    ASSERT_EQ(f.updater().check(),
              update::CheckOutcome(std::optional<update::Release>(update::Release{"0.6.0", "2026-03-01", "Fixes"})));
    f.script_archive();
    ASSERT_EQ(f.updater().download({}), kDone);
    EXPECT_EQ(f.updater().install_and_restart(), kDone);
    EXPECT_EQ(f.quits, 1);
    EXPECT_TRUE(wait_for_file(top / "log/argv")) << "the new executable did not run";
    return;
  }

  testing::TempDir top;
  const std::filesystem::path bundle = top / "apps/Tarnwick.app";
  const std::filesystem::path executable = bundle / "Contents/MacOS/tarnwick-desktop";
  std::filesystem::create_directories(top / "log");
  write_file(bundle / "Contents/Info.plist", "old");
  std::filesystem::create_directories(executable.parent_path());
  std::filesystem::copy_file("/proc/self/exe", executable);
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
  std::string output;
  EXPECT_TRUE(passes_when_run_from(executable, top.path(), &output)) << output;
  EXPECT_EQ(read_file(bundle / "Contents/Info.plist"), "second");
  EXPECT_THAT(names_in(bundle.parent_path()), ElementsAre("Tarnwick.app"));
}

// ---- attach --------------------------------------------------------------------

TEST_F(InstallTest, AttachBuildsAnUpdaterOnlyFromAUsableConfigurationAndSweeps) {
  UpdaterFixture f;
  const std::string leftover = ".Tarnwick.app.tw-update-0123456789abcdef0123456789abcdef";
  write_file(bundle_.parent_path() / leftover / "x", "left behind");
  struct Case {
    std::string endpoint;
    std::string key;
    std::string version;
  };
  const std::string key = f.keys.public_key_base64();
  for (const Case& c :
       {Case{"", key, "0.4.0"}, Case{"no url at all", key, "0.4.0"}, Case{test_support::kManifestUrl, "", "0.4.0"},
        Case{test_support::kManifestUrl, test_support::base64("untrusted comment: x\nRWQ=\n"), "0.4.0"},
        Case{test_support::kManifestUrl, key, "0.4"}}) {
    testing::ThreadTasks blocking;
    EXPECT_EQ(
        BundleUpdater::attach(UpdateConfig{c.endpoint, c.key, std::nullopt}, c.version, f.parts, blocking.spawner()),
        nullptr)
        << c.endpoint << " " << c.key << " " << c.version;
    EXPECT_EQ(blocking.spawned(), 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(bundle_.parent_path() / leftover));

  testing::ThreadTasks blocking;
  std::shared_ptr<BundleUpdater> updater = BundleUpdater::attach(f.config(), "0.4.0", f.parts, blocking.spawner());
  ASSERT_NE(updater, nullptr);
  blocking.join();
  EXPECT_THAT(names_in(bundle_.parent_path()), ElementsAre("Tarnwick.app"));

  // An address of another scheme builds, and each check fails before any
  // request goes out.
  std::shared_ptr<BundleUpdater> plain =
      BundleUpdater::attach(UpdateConfig{"http://updates.example.invalid/latest.json", key, std::nullopt}, "0.4.0",
                            f.parts, blocking.spawner());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->check(), update::CheckOutcome(UpdateFault::kCorruptDownload));
}

TEST(AttachTest, OutsideABundleThereIsNoSweep) {
  UpdaterFixture f;
  testing::TempDir elsewhere;
  write_file(elsewhere / "tarnwick-desktop", "");
  platform::ScopedRunningBinary running(elsewhere / "tarnwick-desktop");
  testing::ThreadTasks blocking;
  EXPECT_NE(BundleUpdater::attach(f.config(), "0.4.0", f.parts, blocking.spawner()), nullptr);
  EXPECT_EQ(blocking.spawned(), 0u);
}

}  // namespace
}  // namespace tarnwick::update_client
