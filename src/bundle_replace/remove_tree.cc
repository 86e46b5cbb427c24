#include "bundle_replace/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/unique_fd.h"

namespace tarnwick::bundle_replace {
namespace {

using support::UniqueFd;

// Which mounted file system a folder is on: the device, and the mount
// itself where the system tells it (a folder bound in from the same file
// system has the same device but another mount).
struct Mount {
  dev_t device = 0;
  std::optional<uint64_t> id;

  // Another mount unless both sides say the same; a side that could not
  // tell its mount id compares by device alone.
  bool same_as(const Mount& other) const { return device == other.device && (!id || !other.id || *id == *other.id); }
};

// The mount of the folder `fd` (any descriptor of it, O_PATH too).
std::optional<Mount> mount_of(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0) return std::nullopt;
  Mount mount{makedev(sx.stx_dev_major, sx.stx_dev_minor), std::nullopt};
  if ((sx.stx_mask & STATX_MNT_ID) != 0) mount.id = sx.stx_mnt_id;
  return mount;
}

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

// What enter found at a name.
enum class Entered {
  kFolder,      // opened, its files removed, its folders listed
  kNotAFolder,  // not a folder (any more), or one that cannot be opened
  kOtherMount,  // a folder of another mounted file system: left alone
};

// Opens the folder `name` in `parent` without following a link, first
// giving its owner read, write and search when it lacks any of them. Then
// removes every entry in it that is not a folder and lists the folders.
//
// A folder on another mount than `within` (something mounted inside the
// leftover) is neither changed nor entered: what is there belongs to that
// file system, not to the leftover, and goes on existing after it.
//
// The folder is held by a descriptor from the first look on, and its bits
// are changed and it is opened through that descriptor, never by name
// again: whoever may write the folder above could otherwise put a hard link
// to a file of theirs choosing in its place between the look and the
// change, and the change would go to that file.
Entered enter(int parent, const std::string& name, const Mount& within, const RemoveTreeSeams& seams, UniqueFd* opened,
              Level* level) {
  UniqueFd held(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat seen {};
  if (!held.valid() || ::fstat(held.get(), &seen) != 0 || !S_ISDIR(seen.st_mode)) return Entered::kNotAFolder;
  const std::optional<Mount> mount = mount_of(held.get());
  if (!mount || !mount->same_as(within)) return Entered::kOtherMount;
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
    return Entered::kNotAFolder;
  }
  *level = Level{name, st.st_dev, st.st_ino, {}, true};

  UniqueFd listing(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  DIR* dir = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
  if (dir == nullptr) return Entered::kNotAFolder;
  (void)listing.release();  // closedir closes it
  std::vector<std::string> others;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_dot(entry->d_name)) continue;
    struct stat child {};
    if (::fstatat(fd.get(), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(child.st_mode)) {
      level->folders.emplace_back(entry->d_name);
    } else {
      others.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& other : others) {
    if (!remove_entry(fd.get(), other.c_str())) level->whole = false;
  }
  *opened = std::move(fd);
  return Entered::kFolder;
}

// Empties the folder `name` in `parent`, keeping one folder open at a time
// whatever the depth and never leaving the mount `within`; true when
// nothing is left in it.
bool empty_folder(int parent, const std::string& name, const Mount& within, const RemoveTreeSeams& seams) {
  UniqueFd current;
  Level top;
  if (enter(parent, name, within, seams, &current, &top) != Entered::kFolder) return false;
  std::vector<Level> levels;
  levels.push_back(std::move(top));
  for (;;) {
    Level& level = levels.back();
    if (!level.folders.empty()) {
      const std::string child = std::move(level.folders.back());
      level.folders.pop_back();
      UniqueFd below;
      Level entered;
      switch (enter(current.get(), child, within, seams, &below, &entered)) {
        case Entered::kFolder:
          levels.push_back(std::move(entered));
          current = std::move(below);
          break;
        case Entered::kNotAFolder:
          // Not a folder any more, or one that cannot be opened: remove
          // whatever is there now, if it can go as it is.
          if (!remove_entry(current.get(), child.c_str())) level.whole = false;
          break;
        case Entered::kOtherMount:
          level.whole = false;
          break;
      }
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
    // The leftover is removed within the mount of the folder that holds
    // it: a leftover that is itself a mount point is left as it is.
    const std::optional<Mount> within = parent_fd.valid() ? mount_of(parent_fd.get()) : std::nullopt;
    if (within) (void)empty_folder(parent_fd.get(), path.filename().native(), *within, seams);
  }
  return !fs.remove(path);
}

}  // namespace tarnwick::bundle_replace
