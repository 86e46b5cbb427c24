/*
 * Compares pairs of looks until a file holds still, and takes such looks with stat.
 */
#include "watcher/settle.h"

#include <sys/stat.h>

namespace tarnwick::watcher {

Settled wait_until_settled(const LookAtFile& look, const Pause& pause) {
  for (int round = 0; round < kSettleRounds; ++round) {
    const std::optional<FileLook> before = look();
    pause(kSettlePause);
    const std::optional<FileLook> after = look();
    // The second look is tested first, so a file gone by the end of any round is skipped, even in
    // the last one; a failed first look only costs the round.
    if (!after) return Settled::kSkip;
    if (before && *before == *after) return Settled::kRead;
  }
  return Settled::kRead;
}

std::optional<FileLook> look_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileLook{static_cast<uint64_t>(info.st_size),
                  static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace tarnwick::watcher
