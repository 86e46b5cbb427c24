// One update from start to end: a release made by scripts/make-update.sh,
// served over TLS on loopback, checked, downloaded with its progress frames,
// installed into a bundle of the test's own (first refused, then for real)
// and the new executable, a script that writes down how it was started, run
// with this process's own arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bundle_replace/archive_test_support.h"
#include "core/storage/fault_injecting_file_system.h"
#include "loopback_server.h"
#include "platform/bundle_paths.h"
#include "support/json.h"
#include "testing/matchers.h"
#include "testing/thread_tasks.h"
#include "update/clock.h"
#include "update/sequences.h"
#include "update/update_path.h"
#include "update_client/plugin_updater.h"
#include "update_client/restart.h"
#include "update_client/signing_test_support.h"

namespace tarnwick::update_client {
namespace {

using bundle_replace::test_support::names_in;
using support::Json;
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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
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

TEST(UpdateEndToEndTest, ChecksDownloadsInstallsAndStartsTheNewExecutable) {
  testing::TempDir top;
  const std::filesystem::path installed = top / "apps/Tarnwick.app";
  const std::filesystem::path log = top / "log";
  std::filesystem::create_directories(log);
  make_bundle(installed, "old", "#!/bin/sh\nexit 0\n");
  make_bundle(top / "release/Tarnwick.app", "new",
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                  (log / "argv.part").string() +
                  "'\n"
                  "mv '" +
                  (log / "argv.part").string() + "' '" + (log / "argv").string() + "'\n");
  const std::string leftover = ".Tarnwick.app.tw-previous-ffffffffffffffffffffffffffffffff";
  write_file(installed.parent_path() / leftover / "old", "left by an interrupted update");
  platform::ScopedRunningBinary running(installed / "Contents/MacOS/tarnwick-desktop");

  // The release, as it would be published.
  test_support::MinisignKeys keys;
  const std::string command = testing::source_path("scripts/make-update.sh").string() + " '" +
                              (top / "release/Tarnwick.app").string() + "' 0.5.0 '" + keys.secret_file().string() +
                              "' --url " + kPlaceholderOrigin + "/Tarnwick.app.tar.gz --out '" +
                              (top / "out").string() + "' --notes 'Faster board' --pub-date 2026-03-01T22:00:00-05:00";
  ASSERT_EQ(test_support::run(command), 0) << command;
  std::string manifest = read_file(top / "out/latest.json");
  manifest.replace(manifest.find(kPlaceholderOrigin), std::string(kPlaceholderOrigin).size(), "{https}");
  const std::string archive = read_file(top / "out/Tarnwick.app.tar.gz");
  testing::LoopbackServer server(Json{{"routes",
                                       {{"/latest.json", {{"body", manifest}, {"template", true}}},
                                        {"/Tarnwick.app.tar.gz", {{"body_hex", to_hex(archive)}}}}},
                                      {"max_requests", 10},
                                      {"lifetime_ms", 30'000}});
  ASSERT_TRUE(server.started());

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
  std::shared_ptr<PluginUpdater> updater =
      PluginUpdater::attach(UpdateConfig{server.url("/latest.json"), keys.public_key_base64(), server.ca_file()},
                            "0.4.0", parts, blocking.spawner());
  ASSERT_NE(updater, nullptr);
  blocking.join();
  EXPECT_THAT(names_in(installed.parent_path()), ElementsAre("Tarnwick.app"));
  update::UpdatePath path("0.4.0", std::make_shared<update::SystemClock>(), updater);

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
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames.front(), R"({"event":"started","data":{"version":"0.5.0","total":null}})");
  EXPECT_EQ(frames[frames.size() - 2], R"({"event":"progress","data":{"received":)" + std::to_string(archive.size()) +
                                           R"(,"total":)" + std::to_string(archive.size()) + "}}");
  EXPECT_EQ(frames.back(), R"({"event":"finished","data":{"version":"0.5.0"}})");
  const size_t requests = server.requests().size();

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
  EXPECT_EQ(read_file(installed / "Contents/Info.plist"), "old");
  EXPECT_TRUE(path.status().downloaded);

  // Again, now that the folder may be written: nothing is fetched anew.
  EXPECT_THAT(update::install_update(path), IsOk());
  EXPECT_EQ(server.requests().size(), requests);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(read_file(installed / "Contents/Info.plist"), "new");
  EXPECT_THAT(names_in(installed.parent_path()), ElementsAre("Tarnwick.app"));
  for (int i = 0; i < 1000 && !std::filesystem::exists(log / "argv"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(log / "argv")) << "the new executable did not start";
  EXPECT_EQ(lines_of(read_file(log / "argv")), own_arguments());
}

}  // namespace
}  // namespace tarnwick::update_client
