/*
 * Looks through a project folder for text files that mention a key and lists them by path relative
 * to the project. The tree walk hands its entries to one visitor, which prunes folders, reads
 * regular files into a buffer shared by the whole scan and tests the text for the key. What cannot
 * be read goes to the unread list, from the visitor and from the walk's error sink alike. Both
 * lists are sorted once the walk has ended.
 */
#include "core/references/reference_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/references/key_mention.h"
#include "core/references/relative_path.h"
#include "core/references/tree_walk.h"
#include "support/utf8.h"

namespace tarnwick::core::references {
namespace {

enum class FileReading { kText, kPassOver, kUnread };

bool is_skipped_folder_name(std::string_view name) {
  if (!support::is_valid_utf8(name)) return false;
  return std::find(kSkippedFolderNames.begin(), kSkippedFolderNames.end(), name) != kSkippedFolderNames.end();
}

// Reads the regular file `name` of the open folder whole into `text`. A
// file that turned into a link or something else since it was listed is
// passed over, like one the listing showed as such.
FileReading read_small_file(int folder_fd, std::string_view name, std::string& text) {
  const std::string name_text(name);
  struct stat info {};
  if (::fstatat(folder_fd, name_text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return FileReading::kUnread;
  if (!S_ISREG(info.st_mode)) return FileReading::kPassOver;
  if (static_cast<uint64_t>(info.st_size) > kLargestFileRead) return FileReading::kUnread;
  // Without O_NONBLOCK, opening a pipe that took the file's place after the check above would wait
  // for a writer. O_NOFOLLOW makes a link swapped in fail with ELOOP, which counts as passed over
  // and not as unread.
  const int fd = ::openat(folder_fd, name_text.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? FileReading::kPassOver : FileReading::kUnread;
  FileReading outcome = FileReading::kText;
  // The name may stand for another file by now, so type and size are taken again from the open
  // descriptor.
  if (::fstat(fd, &info) != 0) {
    outcome = FileReading::kUnread;
  } else if (!S_ISREG(info.st_mode)) {
    outcome = FileReading::kPassOver;
  } else {
    // One byte more than the file's size tells a file that grew since it
    // was examined; it is read on up to one byte over the limit.
    text.resize(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), kLargestFileRead)) + 1);
    size_t filled = 0;
    while (true) {
      // A 10-byte file gets an 11-byte buffer, which stays one byte short of full until read
      // answers 0. If the file grew and fills it, the buffer goes straight to 2,097,153 bytes, and
      // filling that proves the file is over the limit.
      if (filled == text.size()) {
        if (text.size() > kLargestFileRead) break;
        text.resize(kLargestFileRead + 1);
      }
      const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        outcome = FileReading::kUnread;
        break;
      }
      if (n == 0) break;
      filled += static_cast<size_t>(n);
    }
    text.resize(filled);
    if (outcome == FileReading::kText && filled > kLargestFileRead) outcome = FileReading::kUnread;
  }
  ::close(fd);
  return outcome;
}

}  // namespace

ReferenceScan paths_mentioning_key(const std::filesystem::path& root, std::string_view key,
                                   const std::filesystem::path& skip) {
  ReferenceScan scan;
  std::string text;
  const WalkVisitor visit = [&](const WalkEntry& entry) {
    if (entry.path == skip) return WalkStep::kPrune;
    if (entry.type == EntryType::kFolder) {
      return !entry.is_root && is_skipped_folder_name(entry.name) ? WalkStep::kPrune : WalkStep::kContinue;
    }
    if (entry.type != EntryType::kRegularFile) return WalkStep::kContinue;
    switch (read_small_file(entry.folder_fd, entry.name, text)) {
      case FileReading::kUnread:
        scan.unread.push_back(relative_to(root, entry.path));
        return WalkStep::kContinue;
      case FileReading::kPassOver:
        return WalkStep::kContinue;
      case FileReading::kText:
        break;
    }
    if (!support::is_valid_utf8(text) || !mentions_key(text, key)) return WalkStep::kContinue;
    if (scan.hits.size() >= kHitLimit) {
      scan.truncated = true;
      return WalkStep::kStop;
    }
    scan.hits.push_back(relative_to(root, entry.path));
    return WalkStep::kContinue;
  };
  const WalkErrorSink on_error = [&](const std::filesystem::path& path, int) {
    scan.unread.push_back(relative_to(root, path));
  };
  walk_tree(root, visit, on_error);
  // The walk follows the file system's listing order, so after a truncated scan the hits are the
  // first 500 met, not the first 500 by name.
  std::sort(scan.hits.begin(), scan.hits.end());
  std::sort(scan.unread.begin(), scan.unread.end());
  return scan;
}

}  // namespace tarnwick::core::references
