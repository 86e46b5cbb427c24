// A portable app folder in a temporary folder, made the running program's
// bundle for the life of the fixture, for the installer tests.
#ifndef TARNWICK_PLATFORM_TOOL_LINK_TEST_SUPPORT_H_
#define TARNWICK_PLATFORM_TOOL_LINK_TEST_SUPPORT_H_

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bundle_paths.h"
#include "privileged/privileged.h"
#include "testing/temp_dir.h"

namespace tarnwick::platform::test_support {

// dir/Tarnwick.app/Contents/MacOS/{tarnwick-desktop,tarnwick}, the desktop
// program taken as the running executable. The folder is opened to 0755 so
// that an unprivileged child can reach the tool.
class RunningFromBundle {
 public:
  RunningFromBundle()
      : mac_os_(make_bundle(dir_.path())), running_(mac_os_ / "tarnwick-desktop"), source_(mac_os_ / "tarnwick") {}

  const std::filesystem::path& source() const { return source_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  static std::filesystem::path make_bundle(const std::filesystem::path& dir) {
    ::chmod(dir.c_str(), 0755);
    const std::filesystem::path mac_os = dir / "Tarnwick.app" / "Contents" / "MacOS";
    std::filesystem::create_directories(mac_os);
    tarnwick::testing::write_file(mac_os / "tarnwick-desktop", "");
    tarnwick::testing::write_file(mac_os / "tarnwick", "#!/bin/sh\n");
    return mac_os;
  }

  tarnwick::testing::TempDir dir_;
  std::filesystem::path mac_os_;
  ScopedRunningBinary running_;
  std::filesystem::path source_;
};

// An administrator prompt that answers as told and keeps the scripts it was
// given.
class FakePrompt : public privileged::Privileged {
 public:
  explicit FakePrompt(std::optional<privileged::PromptError> outcome = std::nullopt) : outcome_(std::move(outcome)) {}

  std::optional<privileged::PromptError> run(const privileged::Script& script) override {
    scripts_.push_back(script);
    return outcome_;
  }

  const std::vector<privileged::Script>& scripts() const { return scripts_; }

 private:
  std::optional<privileged::PromptError> outcome_;
  std::vector<privileged::Script> scripts_;
};

}  // namespace tarnwick::platform::test_support

#endif  // TARNWICK_PLATFORM_TOOL_LINK_TEST_SUPPORT_H_
