/*
 * Works on indices into the caller's list, so files can drop out of the rounds while each outcome
 * keeps its place. Nothing is remembered between calls.
 */
#include "engine/settle.h"

#include <sys/stat.h>

#include <numeric>
#include <utility>

namespace tarnwick::engine {

std::vector<Settled> wait_until_settled(const std::vector<std::filesystem::path>& files, const LookAtPath& look,
                                        const Pause& pause) {
  // A file left pending after the last round is read as it is then.
  std::vector<Settled> outcome(files.size(), Settled::kRead);
  std::vector<size_t> pending(files.size());
  std::iota(pending.begin(), pending.end(), size_t{0});
  std::vector<std::optional<FileLook>> before(files.size());
  std::vector<size_t> still_changing;
  still_changing.reserve(files.size());
  for (int round = 0; round < kSettleRounds && !pending.empty(); ++round) {
    for (const size_t i : pending) before[i] = look(files[i]);
    pause(kSettlePause);
    still_changing.clear();
    // Only a failed second look drops a file as skipped. A failed first look counts as a change:
    // looks of none, 5, 5, 5 end as read after two pauses.
    for (const size_t i : pending) {
      const std::optional<FileLook> after = look(files[i]);
      if (!after) {
        outcome[i] = Settled::kSkip;
      } else if (!before[i] || *before[i] != *after) {
        still_changing.push_back(i);
      }
    }
    // The swap reuses both buffers; the old list is cleared in the next round.
    std::swap(pending, still_changing);
  }
  return outcome;
}

std::optional<FileLook> look_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  // Nanoseconds since the epoch: 2 s and 5 ns give 2'000'000'005.
  return FileLook{static_cast<uint64_t>(info.st_size),
                  static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace tarnwick::engine
