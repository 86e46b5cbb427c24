// Waiting for changed ticket files to hold still before they are read, so a
// file that an editor or script is still writing is not read half done.
//
// A look is the file's length and modification time. Up to kSettleRounds
// times: look, pause kSettlePause, look again; two looks that agree mean the
// file settled. A second look that fails means the file went away in the
// meantime: it is skipped for this burst. A file still changing after the
// last round is read as it is then.
//
// The files of one burst share their rounds: each round looks at every file
// still pending, pauses once, and looks at each of them again. A burst of
// many files therefore costs as many pauses as its slowest file needs, not
// one or more per file; every file still goes through the same rounds it
// would go through alone.
//
// The look and the pause are passed in, so the rounds run on a fake clock in
// tests.
#ifndef TARNWICK_ENGINE_SETTLE_H_
#define TARNWICK_ENGINE_SETTLE_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick::engine {

inline constexpr std::chrono::milliseconds kSettlePause{35};
inline constexpr int kSettleRounds = 6;

struct FileLook {
  uint64_t length = 0;
  int64_t modified_ns = 0;

  friend bool operator==(const FileLook&, const FileLook&) = default;
};

enum class Settled { kRead, kSkip };

using LookAtPath = std::function<std::optional<FileLook>(const std::filesystem::path&)>;
using Pause = std::function<void(std::chrono::milliseconds)>;

// The files of a burst together; the outcome of files[i] is at [i]. No
// files, no pause.
std::vector<Settled> wait_until_settled(const std::vector<std::filesystem::path>& files, const LookAtPath& look,
                                        const Pause& pause);

// The length and modification time of the entry itself (a final link is not
// followed, as the read that follows does not follow it); none when it
// cannot be looked at.
std::optional<FileLook> look_at(const std::filesystem::path& path);

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_SETTLE_H_
