#include "platform/bundle_paths.h"

#include <mutex>
#include <system_error>
#include <utility>

namespace tarnwick::platform {
namespace {

constexpr char kProcessExecutable[] = "/proc/self/exe";

std::mutex override_mutex;
std::optional<std::filesystem::path> override_executable;  // guarded by override_mutex

std::filesystem::path executable_to_resolve() {
  std::lock_guard lock(override_mutex);
  return override_executable.value_or(kProcessExecutable);
}

}  // namespace

std::optional<std::filesystem::path> running_binary() {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(executable_to_resolve(), error);
  if (error) return std::nullopt;
  return resolved;
}

std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& executable) {
  const std::filesystem::path mac_os = executable.parent_path();
  if (mac_os.filename() != "MacOS") return std::nullopt;
  const std::filesystem::path contents = mac_os.parent_path();
  if (contents.filename() != "Contents") return std::nullopt;
  std::filesystem::path bundle = contents.parent_path();
  if (bundle.extension() != ".app") return std::nullopt;
  return bundle;
}

bool running_from_bundle() {
  const std::optional<std::filesystem::path> executable = running_binary();
  return executable.has_value() && app_bundle_of(*executable).has_value();
}

ScopedRunningBinary::ScopedRunningBinary(std::filesystem::path executable) {
  std::lock_guard lock(override_mutex);
  previous_ = std::exchange(override_executable, std::move(executable));
}

ScopedRunningBinary::~ScopedRunningBinary() {
  std::lock_guard lock(override_mutex);
  override_executable = std::move(previous_);
}

}  // namespace tarnwick::platform
