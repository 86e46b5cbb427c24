// Small helpers shared by the storage tests.
#ifndef TARNWICK_CORE_STORAGE_STORAGE_TEST_SUPPORT_H_
#define TARNWICK_CORE_STORAGE_STORAGE_TEST_SUPPORT_H_

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/random.h"

namespace tarnwick::core::storage::test_support {

// The names in `folder`, sorted.
inline std::vector<std::string> entries_of(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().native());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline mode_t mode_bits(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// True when `name` is `prefix`, a lowercase hyphenated version-4 UUID and
// `extension`: the form of the temporary files and conflict copies.
inline bool is_transient_name(const std::string& name, const std::string& prefix, const std::string& extension) {
  if (name.size() != prefix.size() + 36 + extension.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) return false;
  const std::string uuid = name.substr(prefix.size(), 36);
  const bool lowercase = std::none_of(uuid.begin(), uuid.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return support::is_uuid(uuid) && lowercase && uuid[14] == '4';
}

}  // namespace tarnwick::core::storage::test_support

#endif  // TARNWICK_CORE_STORAGE_STORAGE_TEST_SUPPORT_H_
