/*
 * Walks a folder tree depth first with an explicit stack of open directory listings instead of
 * recursion. Each step reads one entry from the innermost listing, shows it to the visitor and,
 * for a folder to be entered, opens it relative to its parent and pushes it. A listing that runs
 * out is popped, and its parent goes on where it stood. Failures below the root go to the error
 * sink and the walk continues.
 */
#include "core/references/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::core::references {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::kFolder;
  if (S_ISREG(mode)) return EntryType::kRegularFile;
  if (S_ISLNK(mode)) return EntryType::kSymbolicLink;
  return EntryType::kOther;
}

std::optional<EntryType> type_of_dirent(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return EntryType::kFolder;
    case DT_REG:
      return EntryType::kRegularFile;
    case DT_LNK:
      return EntryType::kSymbolicLink;
    case DT_UNKNOWN:
      return std::nullopt;
    default:
      return EntryType::kOther;
  }
}

// One folder being listed.
struct OpenFolder {
  DIR* listing;
  std::filesystem::path path;
};

class Walk {
 public:
  Walk(const WalkVisitor& visit, const WalkErrorSink& on_error) : visit_(visit), on_error_(on_error) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    // When the visitor stops the walk, the listings down the whole stack are still open; they are
    // closed here.
    for (OpenFolder& folder : stack_) ::closedir(folder.listing);
  }

  void run(const std::filesystem::path& root) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) {
      on_error_(root, errno);
      return;
    }
    const EntryType type = type_of_mode(info.st_mode);
    const WalkStep step = visit_(WalkEntry{root, AT_FDCWD, root.native(), type, true});
    if (step != WalkStep::kContinue || type != EntryType::kFolder) return;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      on_error_(root, errno);
      return;
    }
    if (!push(fd, root)) return;
    while (!stack_.empty()) {
      if (!step_once()) return;
    }
  }

 private:
  // Takes over `fd`; false when the listing could not start (reported).
  bool push(int fd, std::filesystem::path path) {
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      on_error_(path, error);
      return false;
    }
    stack_.push_back(OpenFolder{listing, std::move(path)});
    return true;
  }

  void pop() {
    ::closedir(stack_.back().listing);
    stack_.pop_back();
  }

  // Handles the next entry of the innermost folder; false when the visitor
  // ended the walk.
  bool step_once() {
    // This reference may dangle once push grows the stack, so nothing may use it after the push at
    // the end.
    OpenFolder& top = stack_.back();
    // readdir answers null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(top.listing);
    if (entry == nullptr) {
      if (errno != 0) on_error_(top.path, errno);
      pop();
      return true;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") return true;
    const int folder_fd = ::dirfd(top.listing);
    std::filesystem::path path = top.path / name;
    std::optional<EntryType> type = type_of_dirent(entry->d_type);
    // Some file systems do not give the type in the listing, so the entry is examined itself,
    // without following a link.
    if (!type) {
      struct stat info {};
      if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        on_error_(path, errno);
        return true;
      }
      type = type_of_mode(info.st_mode);
    }
    // The name points into the directory entry, which a later readdir may overwrite, so the
    // visitor may use it only during the call.
    const WalkStep step = visit_(WalkEntry{path, folder_fd, name, *type, false});
    if (step == WalkStep::kStop) return false;
    if (step == WalkStep::kPrune || *type != EntryType::kFolder) return true;
    const int fd = ::openat(folder_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A folder replaced by a link or a file since it was listed is not a
      // folder any more, and a link is not followed: nothing to report.
      if (errno != ELOOP && errno != ENOTDIR) on_error_(path, errno);
      return true;
    }
    // A false answer is not passed on: push has already reported the failure and closed the
    // descriptor, and the walk goes on with the next entry.
    push(fd, std::move(path));
    return true;
  }

  const WalkVisitor& visit_;
  const WalkErrorSink& on_error_;
  std::vector<OpenFolder> stack_;
};

}  // namespace

void walk_tree(const std::filesystem::path& root, const WalkVisitor& visit, const WalkErrorSink& on_error) {
  Walk walk(visit, on_error);
  walk.run(root);
}

}  // namespace tarnwick::core::references
