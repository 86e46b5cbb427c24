// Removing a staging folder, a backup or a leftover with everything in it.
//
// What is removed is an application bundle as an archive made it: folders
// that refuse their owner (0555, even 0000), trees deeper than the system
// takes in one path, links to anywhere. So the tree is walked by descriptor,
// one folder open at a time, never by path: each folder is opened from the
// one above without following a link (a folder swapped for a link between
// the look and the opening is removed as the link it now is, and what it
// points to is never touched), and a folder whose owner lacks read, write or
// search is given them through the folder above before it is opened, which
// is the only way into a 0000 folder. The walk goes back up through "..",
// checked against the folder it came from; when that folder was moved away
// meanwhile, the walk stops and leaves the rest.
//
// Only the entry itself is removed through the FileSystem, so that tests can
// fail that last step. Call from one thread per tree.
#ifndef TARNWICK_BUNDLE_REPLACE_REMOVE_TREE_H_
#define TARNWICK_BUNDLE_REPLACE_REMOVE_TREE_H_

#include <filesystem>

#include "core/storage/file_system.h"

namespace tarnwick::bundle_replace {

// Removes `path` without following links: a folder with everything in it,
// anything else as a file; a path whose own metadata cannot be read is left
// alone. True when `path` is gone at the end because of it.
bool remove_tree(core::storage::FileSystem& fs, const std::filesystem::path& path);

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_REMOVE_TREE_H_
