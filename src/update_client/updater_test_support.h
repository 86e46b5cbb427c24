// A BundleUpdater over a scripted HTTPS client, with a signed archive of a
// small bundle and the manifest that offers it, for the updater's tests; and
// the waits for what a started successor writes.
#ifndef TARNWICK_UPDATE_CLIENT_UPDATER_TEST_SUPPORT_H_
#define TARNWICK_UPDATE_CLIENT_UPDATER_TEST_SUPPORT_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bundle_replace/archive_test_support.h"
#include "https/recording_client.h"
#include "testing/thread_tasks.h"
#include "update/update_path.h"
#include "update/update_test_support.h"
#include "update_client/bundle_updater.h"
#include "update_client/signing_test_support.h"

namespace tarnwick::update_client::test_support {

inline constexpr char kArchiveUrl[] = "https://updates.example.invalid/Tarnwick.app.tar.gz";
inline constexpr char kManifestUrl[] = "https://updates.example.invalid/latest.json";

// The lines of `text`, each without its line feed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether a file a started process writes appears within 10 s.
inline bool wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(path);
}

struct UpdaterFixture {
  // `archive_bytes` need be an archive only for an install.
  explicit UpdaterFixture(std::string archive_bytes = std::string(3000, 'a'), Waits waits = {}) {
    archive = std::move(archive_bytes);
    parts.spawn = tasks.spawner();
    parts.client = client;
    parts.privileged = prompt;
    parts.waits = waits;
    parts.quit = [this] { ++quits; };
    parts.arguments = std::vector<std::string>{};
  }

  // Builds the updater; call after changing parts.
  BundleUpdater& updater() {
    if (!built) {
      Faulty<UpdateClient> made = UpdateClient::build(config(), "0.4.0", platform_key());
      EXPECT_TRUE(std::holds_alternative<UpdateClient>(made));
      built = std::make_shared<BundleUpdater>(std::get<UpdateClient>(std::move(made)), parts);
    }
    return *built;
  }

  UpdateConfig config() const { return UpdateConfig{kManifestUrl, keys.public_key_base64(), std::nullopt}; }

  // The manifest of `version` offering the archive signed for it.
  std::string manifest(const std::string& version = "0.5.0") {
    return manifest_json(version, kArchiveUrl, base64(keys.sign(archive, "version:" + version)));
  }
  void script_manifest(const std::string& version = "0.5.0") {
    client->script(https::ScriptedAnswer::body(200, manifest(version)));
  }
  // The archive in pieces of `piece` bytes.
  void script_archive(size_t piece = 1000, bool announce = true) {
    https::ScriptedAnswer answer;
    for (size_t at = 0; at < archive.size(); at += piece) answer.chunks.push_back(archive.substr(at, piece));
    if (announce) answer.announced_length = archive.size();
    client->script(std::move(answer));
  }

  MinisignKeys keys;
  std::string archive;
  std::shared_ptr<https::RecordingClient> client = std::make_shared<https::RecordingClient>();
  std::shared_ptr<bundle_replace::test_support::AnsweringPrompt> prompt =
      std::make_shared<bundle_replace::test_support::AnsweringPrompt>();
  UpdaterParts parts;
  int quits = 0;
  std::shared_ptr<BundleUpdater> built;
  // Last: its threads are joined before anything they use goes away.
  testing::ThreadTasks tasks;
};

}  // namespace tarnwick::update_client::test_support

#endif  // TARNWICK_UPDATE_CLIENT_UPDATER_TEST_SUPPORT_H_
