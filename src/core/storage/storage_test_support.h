// Small helpers shared by the storage tests.
#ifndef TARNWICK_CORE_STORAGE_STORAGE_TEST_SUPPORT_H_
#define TARNWICK_CORE_STORAGE_STORAGE_TEST_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/fault_injecting_file_system.h"
#include "support/random.h"
#include "testing/temp_dir.h"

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

// A person's editor saving `file` in place, as nano does: the file cut to
// nothing and then written in pieces. A test that runs the read on a
// FaultInjectingFileSystem lands the pieces at its pauses and gives them
// times on its clock.
class InPlaceSave {
 public:
  explicit InPlaceSave(std::filesystem::path file) : file_(std::move(file)) {}

  // The file and its folder as a save of this system's an hour ago left
  // them: nothing changed in either since.
  void settled_long_ago() const {
    const timespec old{::time(nullptr) - 3600, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.parent_path().c_str(), times, 0), 0);
  }
  // The file cut to nothing and its first piece written.
  void start(const std::string& piece) const { ::tarnwick::testing::write_file(file_, piece); }
  void append(const std::string& piece) const {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    ::close(fd);
  }
  // Gives the file the modification time `at`: a piece written then by the
  // file system's clock, which its pauses move on without sleeping.
  void stamp(std::chrono::system_clock::time_point at) const {
    const auto since = at.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec when{seconds.count(), static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  }
  // An editor that never stops: another piece at the end of every pause of
  // `fs`, by its clock. This save must outlive `fs`'s pauses.
  void keep_writing(FaultInjectingFileSystem& fs) const {
    fs.on_pause([this, &fs](std::chrono::milliseconds duration) {
      append("more\n");
      stamp(fs.now() + duration);
    });
  }

 private:
  std::filesystem::path file_;
};

}  // namespace tarnwick::core::storage::test_support

#endif  // TARNWICK_CORE_STORAGE_STORAGE_TEST_SUPPORT_H_
