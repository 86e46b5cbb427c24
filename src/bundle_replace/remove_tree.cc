#include "bundle_replace/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/unique_fd.h"

namespace tarnwick::bundle_replace {
namespace {

using support::UniqueFd;

// A folder on the way down: what it is (to check the way back up to it) and
// what of it is still to do.
struct Level {
  std::string name;  // in the folder above
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> folders;  // sub-folders not emptied yet
  bool whole = true;                 // false once an entry in it stayed
};

bool is_dot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Removes `name` in `folder` as a file, a link or an empty folder.
bool remove_entry(int folder, const char* name) {
  return ::unlinkat(folder, name, 0) == 0 || ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

// Opens the folder `name` in `parent` without following a link, first
// giving its owner read, write and search when it lacks any of them. Then
// removes every entry in it that is not a folder and lists the folders.
// None when `name` is not a folder (any more) or cannot be opened.
//
// The folder is held by a descriptor from the first look on, and its bits
// are changed and it is opened through that descriptor, never by name
// again: whoever may write the folder above could otherwise put a hard link
// to a file of theirs choosing in its place between the look and the
// change, and the change would go to that file.
std::optional<Level> enter(int parent, const std::string& name, const RemoveTreeSeams& seams, UniqueFd* opened) {
  UniqueFd held(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat seen {};
  if (!held.valid() || ::fstat(held.get(), &seen) != 0 || !S_ISDIR(seen.st_mode)) return std::nullopt;
  if (seams.after_look) seams.after_look(name);
  // A descriptor opened only to hold the folder takes no fchmod; its entry
  // in /proc names the same folder whatever happens to the name.
  const std::string through = "/proc/self/fd/" + std::to_string(held.get());
  if ((seen.st_mode & S_IRWXU) != S_IRWXU) {
    // Only what the removal needs: the folder goes in a moment.
    (void)::chmod(through.c_str(), S_IRWXU);
  }
  UniqueFd fd(::open(through.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    return std::nullopt;
  }
  Level level{name, st.st_dev, st.st_ino, {}, true};

  UniqueFd listing(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  DIR* dir = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
  if (dir == nullptr) return std::nullopt;
  (void)listing.release();  // closedir closes it
  std::vector<std::string> others;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_dot(entry->d_name)) continue;
    struct stat child {};
    if (::fstatat(fd.get(), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(child.st_mode)) {
      level.folders.emplace_back(entry->d_name);
    } else {
      others.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& other : others) {
    if (!remove_entry(fd.get(), other.c_str())) level.whole = false;
  }
  *opened = std::move(fd);
  return level;
}

// Empties the folder `name` in `parent`, keeping one folder open at a time
// whatever the depth; true when nothing is left in it.
bool empty_folder(int parent, const std::string& name, const RemoveTreeSeams& seams) {
  UniqueFd current;
  std::optional<Level> top = enter(parent, name, seams, &current);
  if (!top) return false;
  std::vector<Level> levels;
  levels.push_back(std::move(*top));
  for (;;) {
    Level& level = levels.back();
    if (!level.folders.empty()) {
      const std::string child = std::move(level.folders.back());
      level.folders.pop_back();
      UniqueFd below;
      std::optional<Level> entered = enter(current.get(), child, seams, &below);
      if (!entered) {
        // Not a folder any more, or one that cannot be opened: remove
        // whatever is there now, if it can go as it is.
        if (!remove_entry(current.get(), child.c_str())) level.whole = false;
        continue;
      }
      levels.push_back(std::move(*entered));
      current = std::move(below);
      continue;
    }
    const Level done = std::move(levels.back());
    levels.pop_back();
    if (levels.empty()) return done.whole;
    UniqueFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!up.valid() || ::fstat(up.get(), &st) != 0 || st.st_dev != levels.back().device ||
        st.st_ino != levels.back().inode) {
      return false;  // moved away meanwhile: the way back is not the way down
    }
    current = std::move(up);
    if (!done.whole || ::unlinkat(current.get(), done.name.c_str(), AT_REMOVEDIR) != 0) levels.back().whole = false;
  }
}

}  // namespace

bool remove_tree(core::storage::FileSystem& fs, const std::filesystem::path& path, const RemoveTreeSeams& seams) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd.valid()) (void)empty_folder(parent_fd.get(), path.filename().native(), seams);
  }
  return !fs.remove(path);
}

}  // namespace tarnwick::bundle_replace
