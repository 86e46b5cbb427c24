// One update from start to end: a release made by scripts/make-update.sh,
// served over TLS on loopback, checked, downloaded with its progress frames,
// installed into a bundle of the test's own (first refused, then for real)
// and the new executable, a script that writes down how it was started, run
// with this process's own arguments; once over the update path itself, once
// through the desktop's setup hook and its update commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bundle_replace/archive_test_support.h"
#include "core/storage/fault_injecting_file_system.h"
#include "lib/setup.h"
#include "lib/shell_fakes.h"
#include "loopback_server.h"
#include "platform/bundle_paths.h"
#include "support/clock.h"
#include "support/json.h"
#include "testing/matchers.h"
#include "testing/recording_application.h"
#include "testing/thread_tasks.h"
#include "update/sequences.h"
#include "update/update_path.h"
#include "update_client/bundle_updater.h"
#include "update_client/restart.h"
#include "update_client/signing_test_support.h"
#include "update_client/updater_test_support.h"

namespace tarnwick::update_client {
namespace {

using bundle_replace::test_support::names_in;
using support::Json;
using test_support::lines_of;
using ::testing::ElementsAre;
using testing::HasContext;
using testing::HasMessage;
using testing::IsOk;
using testing::read_file;
using testing::write_file;

constexpr char kPlaceholderOrigin[] = "https://updates.invalid";

// The user dismisses the administrator prompt.
class CancellingPrompt final : public privileged::Privileged {
 public:
  std::optional<privileged::PromptError> run(const privileged::Script&) override {
    ++runs;
    return privileged::PromptError::cancelled();
  }
  int runs = 0;
};

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The property list of a bundle of `version`: scripts/make-update.sh
// publishes a bundle only under its own version.
std::string plist_of(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "  <key>CFBundleShortVersionString</key>\n  <string>" +
         version + "</string>\n</dict>\n</plist>\n";
}

void make_bundle(const std::filesystem::path& bundle, const std::string& plist, const std::string& program) {
  write_file(bundle / "Contents/Info.plist", plist);
  write_file(bundle / "Contents/MacOS/tarnwick-desktop", program);
  write_file(bundle / "Contents/MacOS/tarnwick", "#!/bin/sh\n");
  for (const char* name : {"tarnwick-desktop", "tarnwick"}) {
    std::filesystem::permissions(bundle / "Contents/MacOS" / name, std::filesystem::perms::owner_all |
                                                                       std::filesystem::perms::group_read |
                                                                       std::filesystem::perms::group_exec);
  }
}

// A bundle installed at apps/Tarnwick.app that this process runs from, with
// a leftover of an interrupted update beside it, and release 0.5.0 of a new
// bundle (made by scripts/make-update.sh) served over TLS on loopback. The
// new executable writes down the arguments it was started with.
class UpdateEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(log_);
    make_bundle(installed_, plist_of("0.4.0"), "#!/bin/sh\nexit 0\n");
    make_bundle(top_ / "release/Tarnwick.app", plist_of("0.5.0"),
                "#!/bin/sh\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                    (log_ / "argv.part").string() +
                    "'\n"
                    "mv '" +
                    (log_ / "argv.part").string() + "' '" + (log_ / "argv").string() + "'\n");
    write_file(installed_.parent_path() / kLeftover / "old", "left by an interrupted update");

    // The release, as it would be published.
    const std::string command =
        testing::source_path("scripts/make-update.sh").string() + " '" + (top_ / "release/Tarnwick.app").string() +
        "' 0.5.0 '" + keys_.secret_file().string() + "' --url " + kPlaceholderOrigin + "/Tarnwick.app.tar.gz --out '" +
        (top_ / "out").string() + "' --notes 'Faster board' --pub-date 2026-03-01T22:00:00-05:00";
    ASSERT_EQ(test_support::run(command), 0) << command;
    std::string manifest = read_file(top_ / "out/latest.json");
    manifest.replace(manifest.find(kPlaceholderOrigin), std::string(kPlaceholderOrigin).size(), "{https}");
    archive_ = read_file(top_ / "out/Tarnwick.app.tar.gz");
    server_ =
        std::make_unique<testing::LoopbackServer>(Json{{"routes",
                                                        {{"/latest.json", {{"body", manifest}, {"template", true}}},
                                                         {"/Tarnwick.app.tar.gz", {{"body_hex", to_hex(archive_)}}}}},
                                                       {"max_requests", 10},
                                                       {"lifetime_ms", 30'000}});
    ASSERT_TRUE(server_->started());
  }

  UpdateConfig config() const {
    return UpdateConfig{server_->url("/latest.json"), keys_.public_key_base64(), server_->ca_file()};
  }

  // The frames of the whole download of the release: started, the pieces
  // (the last one the whole archive), finished.
  void expect_download_frames(const std::vector<std::string>& frames) const {
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front(), R"({"event":"started","data":{"version":"0.5.0","total":null}})");
    EXPECT_EQ(frames[frames.size() - 2], R"({"event":"progress","data":{"received":)" +
                                             std::to_string(archive_.size()) + R"(,"total":)" +
                                             std::to_string(archive_.size()) + "}}");
    EXPECT_EQ(frames.back(), R"({"event":"finished","data":{"version":"0.5.0"}})");
  }

  // The new executable ran, with this process's own arguments.
  void expect_successor_started() const {
    ASSERT_TRUE(test_support::wait_for_file(log_ / "argv")) << "the new executable did not start";
    EXPECT_EQ(lines_of(read_file(log_ / "argv")), own_arguments());
  }

  static constexpr char kLeftover[] = ".Tarnwick.app.tw-previous-ffffffffffffffffffffffffffffffff";

  testing::TempDir top_;
  const std::filesystem::path installed_ = top_ / "apps/Tarnwick.app";
  const std::filesystem::path log_ = top_ / "log";
  platform::ScopedRunningBinary running_{installed_ / "Contents/MacOS/tarnwick-desktop"};
  test_support::MinisignProgramKeys keys_;
  std::string archive_;
  std::unique_ptr<testing::LoopbackServer> server_;
};

TEST_F(UpdateEndToEndTest, ChecksDownloadsInstallsAndStartsTheNewExecutable) {
  // The application's side: the updater as the setup hook builds it.
  testing::ThreadTasks tasks;
  testing::ThreadTasks blocking;
  core::storage::FaultInjectingFileSystem fs;
  auto prompt = std::make_shared<CancellingPrompt>();
  int quits = 0;
  UpdaterParts parts;
  parts.spawn = tasks.spawner();
  parts.client = std::make_shared<https::CurlClient>();
  parts.privileged = prompt;
  parts.quit = [&quits] { ++quits; };
  parts.replace_seams.file_system = &fs;
  std::shared_ptr<BundleUpdater> updater = BundleUpdater::attach(config(), "0.4.0", parts, blocking.spawner());
  ASSERT_NE(updater, nullptr);
  blocking.join();
  EXPECT_THAT(names_in(installed_.parent_path()), ElementsAre("Tarnwick.app"));
  update::UpdatePath path("0.4.0", std::make_shared<support::SystemClock>(), updater);

  const Result<update::UpdateStatus> checked = path.check(false);
  ASSERT_THAT(checked, IsOk());
  EXPECT_EQ(checked->available, (update::Release{"0.5.0", "2026-03-01", "Faster board"}));

  std::vector<std::string> frames;
  const Result<update::UpdateStatus> downloaded =
      update::download_with_frames(path, update::announced_version(path), [&frames](std::string json) {
        frames.push_back(std::move(json));
        return true;
      });
  ASSERT_THAT(downloaded, IsOk());
  EXPECT_TRUE(downloaded->downloaded);
  expect_download_frames(frames);
  const size_t requests = server_->requests().size();

  // The bundle's folder refuses the user and the administrator prompt is
  // cancelled: the install fails, says why, and keeps the download.
  fs.fail_nth(core::storage::FileOp::kMakeDirectory, 1, EACCES);
  ::setenv("TARNWICK_LOCAL_DIAGNOSTIC", "1", 1);
  ::testing::internal::CaptureStdout();
  const Status refused = update::install_update(path);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ::unsetenv("TARNWICK_LOCAL_DIAGNOSTIC");
  EXPECT_THAT(refused, HasMessage("The update could not be installed."));
  EXPECT_THAT(refused, HasContext("reason", "installFailed"));
  EXPECT_EQ(printed,
            "TARNWICK_LOCAL_DIAGNOSTIC bundle replacement failed at Privileged: the administrator prompt was "
            "cancelled\n");
  EXPECT_EQ(prompt->runs, 1);
  EXPECT_EQ(read_file(installed_ / "Contents/Info.plist"), plist_of("0.4.0"));
  EXPECT_TRUE(path.status().downloaded);

  // Again, now that the folder may be written: nothing is fetched anew.
  EXPECT_THAT(update::install_update(path), IsOk());
  EXPECT_EQ(server_->requests().size(), requests);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(read_file(installed_ / "Contents/Info.plist"), plist_of("0.5.0"));
  EXPECT_THAT(names_in(installed_.parent_path()), ElementsAre("Tarnwick.app"));
  expect_successor_started();
}

// The same release through the desktop's own wiring: its setup hook, run
// from the bundle, builds the updater over the real HTTPS client, and the
// page's update commands go through the command table. The restart's quit
// reaches the application, which records it.
TEST_F(UpdateEndToEndTest, TheDesktopsUpdateCommandsCheckDownloadInstallAndRestart) {
  testing::TempDir data;
  const std::string data_home = (data / "data").string();
  auto environment = [&data_home](const char* name) -> const char* {
    return std::string_view(name) == "XDG_DATA_HOME" ? data_home.c_str() : nullptr;
  };
  lib::SetupSettings settings;
  settings.version = "0.4.0";
  settings.update = config();
  tarnwick::testing::RecordingApplication app;
  ASSERT_THAT(lib::setup(app, settings, environment), IsOk());
  app.threads().join();  // the sweep beside the bundle
  EXPECT_THAT(names_in(installed_.parent_path()), ElementsAre("Tarnwick.app"));

  auto view = std::make_shared<lib::test_support::FakeWebView>();
  auto progress = std::make_shared<lib::test_support::RecordingChannel>();
  view->channels[3] = progress;
  using Reply = lib::test_support::Reply;
  auto call = [&](const char* command, const char* body) {
    return lib::test_support::invoke(app, lib::test_support::make_request(command, body, false, view)).box->wait();
  };
  auto answer = [](const Reply& reply) { return support::parse_json(reply.body).value_or(Json("unparsable")); };

  EXPECT_EQ(answer(call("update_status", "{}")),
            Json::parse(R"({"state":"upToDate","currentVersion":"0.4.0","available":null,"downloaded":false,
                "checked":false})"));
  const Reply checked = call("check_for_update", R"({"force":false})");
  ASSERT_EQ(checked.kind, Reply::kResolved) << checked.body;
  EXPECT_EQ(answer(checked), Json::parse(R"({"state":"available","currentVersion":"0.4.0",
      "available":{"version":"0.5.0","date":"2026-03-01","notes":"Faster board"},"downloaded":false,"checked":true})"));

  const Reply downloaded = call("download_update", R"({"onProgress":{"__channel":3}})");
  ASSERT_EQ(downloaded.kind, Reply::kResolved) << downloaded.body;
  EXPECT_EQ(answer(downloaded)["downloaded"], true);
  expect_download_frames(progress->frames());
  EXPECT_EQ(read_file(installed_ / "Contents/Info.plist"), plist_of("0.4.0"));
  EXPECT_TRUE(app.exit_requests().empty());

  const Reply installed = call("install_update", "{}");
  EXPECT_EQ(installed.kind, Reply::kResolved) << installed.body;
  EXPECT_EQ(installed.body, "null");
  EXPECT_EQ(installed.answers, 1);
  EXPECT_EQ(read_file(installed_ / "Contents/Info.plist"), plist_of("0.5.0"));
  EXPECT_THAT(names_in(installed_.parent_path()), ElementsAre("Tarnwick.app"));
  expect_successor_started();
  app.threads().join();
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

}  // namespace
}  // namespace tarnwick::update_client
