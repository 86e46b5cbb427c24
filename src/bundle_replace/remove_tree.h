// Removing a staging folder, a backup or a leftover with everything in it.
//
// What is removed is an application bundle as an archive made it: folders
// that refuse their owner (0555, even 0000), trees deeper than the system
// takes in one path, links to anywhere. So the tree is walked by descriptor,
// one folder open at a time, never by path: each folder is opened from the
// one above without following a link (a folder swapped for a link before
// the look is removed as the link it now is, and what it points to is never
// touched), and held by a descriptor from that look on: a folder whose owner
// lacks read, write or search is given exactly those (0700) through that
// descriptor before it is opened, which is the only way into a 0000 folder,
// so a hard link swapped in for it meanwhile never gets its bits. The walk
// goes back up through "..", checked against the folder it came from; when
// that folder was moved away meanwhile, the walk stops and leaves the rest.
// The walk never leaves the mount the leftover's own folder is on: a folder
// with another file system mounted on it (or a folder bound in from
// elsewhere) is left in place with all it holds, and so is a leftover that
// is itself a mount point.
//
// Only the entry itself is removed through the FileSystem, so that tests can
// fail that last step. Call from one thread per tree.
#ifndef TARNWICK_BUNDLE_REPLACE_REMOVE_TREE_H_
#define TARNWICK_BUNDLE_REPLACE_REMOVE_TREE_H_

#include <filesystem>
#include <functional>
#include <string>

#include "core/storage/file_system.h"

namespace tarnwick::bundle_replace {

// Where tests step in; none in normal operation.
struct RemoveTreeSeams {
  // Called with a folder's name once it has been looked at and found a
  // folder, before its bits are changed and it is opened.
  std::function<void(const std::string& name)> after_look;
};

// Removes `path` without following links: a folder with everything in it,
// anything else as a file; a path whose own metadata cannot be read is left
// alone. True when `path` is gone at the end because of it.
bool remove_tree(core::storage::FileSystem& fs, const std::filesystem::path& path, const RemoveTreeSeams& seams = {});

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_REMOVE_TREE_H_
