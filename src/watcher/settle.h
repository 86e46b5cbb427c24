// Waiting for a changed ticket file to hold still before it is read, so a
// file that an editor or script is still writing is not read half done.
//
// A look is the file's length and modification time. Up to kSettleRounds
// times: look, pause kSettlePause, look again; two looks that agree mean the
// file settled. A second look that fails means the file went away in the
// meantime: it is skipped for this burst. A file still changing after the
// last round is read as it is then.
//
// The look and the pause are passed in, so the rounds run on a fake clock in
// tests.
#ifndef TARNWICK_WATCHER_SETTLE_H_
#define TARNWICK_WATCHER_SETTLE_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tarnwick::watcher {

inline constexpr std::chrono::milliseconds kSettlePause{35};
inline constexpr int kSettleRounds = 6;

struct FileLook {
  uint64_t length = 0;
  int64_t modified_ns = 0;

  friend bool operator==(const FileLook&, const FileLook&) = default;
};

enum class Settled { kRead, kSkip };

using LookAtFile = std::function<std::optional<FileLook>()>;
using Pause = std::function<void(std::chrono::milliseconds)>;

Settled wait_until_settled(const LookAtFile& look, const Pause& pause);

// The file's length and modification time, following a final link like the
// read that follows; none when it cannot be looked at.
std::optional<FileLook> look_at(const std::filesystem::path& path);

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_SETTLE_H_
