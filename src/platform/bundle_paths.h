// Where the running program sits: the canonical path of its executable and
// the application bundle that holds it.
//
// On Linux the build keeps the bundle layout as a portable app folder:
// Tarnwick.app/Contents/MacOS/{tarnwick-desktop,tarnwick}, with
// Contents/Info.plist beside. The update and installer logic works on that
// layout unchanged.
//
// running_binary answers what /proc/self/exe resolved to when the program
// started (an update that replaces the bundle unlinks the running file, and
// the link then resolves no more), unless a test names another executable
// with ScopedRunningBinary. Thread-safe; nothing here writes to disk.
#ifndef TARNWICK_PLATFORM_BUNDLE_PATHS_H_
#define TARNWICK_PLATFORM_BUNDLE_PATHS_H_

#include <filesystem>
#include <optional>

namespace tarnwick::platform {

// The canonical path of the running executable (every link resolved) as it
// was when the program started, or nothing when it could not be read or
// resolved then.
std::optional<std::filesystem::path> running_binary();

// The application bundle that holds `executable`: when the executable's
// folder is named exactly "MacOS", that folder's parent exactly "Contents"
// and that one's parent has the extension exactly "app", that last folder;
// otherwise nothing. Pure path arithmetic: nothing is read from disk.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& executable);

// Whether the running executable lies in an application bundle: false when
// either running_binary or app_bundle_of finds nothing.
bool running_from_bundle();

// For tests: while one lives, running_binary resolves `executable` in place
// of /proc/self/exe (a path that does not resolve gives nothing, as a
// missing executable would). Objects nest; the newest one wins, and the one
// before it is back when it goes away.
class ScopedRunningBinary {
 public:
  explicit ScopedRunningBinary(std::filesystem::path executable);
  ~ScopedRunningBinary();
  ScopedRunningBinary(const ScopedRunningBinary&) = delete;
  ScopedRunningBinary& operator=(const ScopedRunningBinary&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace tarnwick::platform

#endif  // TARNWICK_PLATFORM_BUNDLE_PATHS_H_
