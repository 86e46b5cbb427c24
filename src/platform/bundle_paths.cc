/*
 * Finds the running executable and, from the names of the folders above it, the bundle it sits in.
 * The path is resolved once at program start and kept; an override set by a ScopedRunningBinary
 * takes precedence and is guarded by a mutex.
 */
#include "platform/bundle_paths.h"

#include <system_error>
#include <utility>

#include "support/mutex.h"

namespace tarnwick::platform {
namespace {

constexpr char kProcessExecutable[] = "/proc/self/exe";

support::Mutex override_mutex;
std::optional<std::filesystem::path> override_executable TW_GUARDED_BY(override_mutex);

// The error_code form keeps a missing file or broken link from throwing; it gives nothing instead.
std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

// Once an update has exchanged the bundle, /proc/self/exe names the old,
// unlinked file and no longer resolves, although the program still runs
// from that place: so the path is read once, as the program starts.
const std::optional<std::filesystem::path>& executable_at_start() {
  static const std::optional<std::filesystem::path> executable = resolved(kProcessExecutable);
  return executable;
}
// Forces the read during program start; without it the first caller would trigger it, perhaps
// after an update.
[[maybe_unused]] const bool resolved_at_start = executable_at_start().has_value();

}  // namespace

std::optional<std::filesystem::path> running_binary() {
  {
    support::MutexLock lock(override_mutex);
    // Resolved anew on each call, and a failure does not fall back to the real executable.
    if (override_executable) return resolved(*override_executable);
  }
  return executable_at_start();
}

std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& executable) {
  const std::filesystem::path mac_os = executable.parent_path();
  if (mac_os.filename() != "MacOS") return std::nullopt;
  const std::filesystem::path contents = mac_os.parent_path();
  // For "MacOS/tarnwick" the parent is empty here, so the walk ends without a bundle.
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
  support::MutexLock lock(override_mutex);
  // Keeps the override it replaces, so nested objects must end in reverse order.
  previous_ = std::exchange(override_executable, std::move(executable));
}

ScopedRunningBinary::~ScopedRunningBinary() {
  support::MutexLock lock(override_mutex);
  override_executable = std::move(previous_);
}

}  // namespace tarnwick::platform
