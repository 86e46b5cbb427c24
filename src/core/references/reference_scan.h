// The scan for project files that still mention a ticket key, run after a
// ticket has been renumbered so that the caller can fix the old links.
//
// The scan is read-only and bounded: it walks the project folder without
// following symbolic links, leaves out version-control, dependency and build
// folders, reads no file over kLargestFileRead bytes, and stops at kHitLimit
// hits. It never fails: a file or folder it cannot read is listed as unread.
// It keeps no state; any thread may run it.
#ifndef TARNWICK_CORE_REFERENCES_REFERENCE_SCAN_H_
#define TARNWICK_CORE_REFERENCES_REFERENCE_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core::references {

inline constexpr size_t kHitLimit = 500;
// A file of exactly this size is still read.
inline constexpr uint64_t kLargestFileRead = 2'097'152;
// Folders left out wherever they are met, by exact name.
inline constexpr std::array<std::string_view, 6> kSkippedFolderNames = {".git",  "dist",   ".next",
                                                                        ".venv", "target", "node_modules"};

struct ReferenceScan {
  std::vector<std::string> hits;    // relative to the project, sorted by bytes
  std::vector<std::string> unread;  // relative to the project, sorted by bytes
  bool truncated = false;           // the scan stopped at kHitLimit

  friend bool operator==(const ReferenceScan&, const ReferenceScan&) = default;
};

// Every regular UTF-8 file under `root` that mentions `key` as a whole token
// (mentions_key), the folder `skip` and everything below it left out (paths
// compared component by component, so `skip` is written from `root` the way
// the walk joins names onto it). A file that is not UTF-8 is passed over
// silently; one over the size limit, or one that cannot be examined or read,
// is unread, and so is a folder that cannot be listed. The skipped folder
// names never prune `root` itself, whatever the project folder is called.
// At the 501st hit the walk ends with the flag set and the first 500 kept.
ReferenceScan paths_mentioning_key(const std::filesystem::path& root, std::string_view key,
                                   const std::filesystem::path& skip);

}  // namespace tarnwick::core::references

#endif  // TARNWICK_CORE_REFERENCES_REFERENCE_SCAN_H_
