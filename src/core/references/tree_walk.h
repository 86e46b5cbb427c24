// A depth-first walk of a folder tree that never follows a symbolic link.
//
// The walk meets the root first, then every entry below it in the order the
// file system lists them, each folder's contents right after the folder.
// The visitor sees each entry with its own type (a link to a folder is a
// link) and says whether to go on, to leave the entry out (nothing below a
// folder is visited) or to end the walk. Folders are opened relative to
// their parent's open descriptor without following links, so an entry
// swapped for a link while the walk runs is not entered either. A folder
// that cannot be listed or an entry that cannot be examined is handed to the
// error sink, and the walk goes on. No depth limit, no sorting.
//
// The walk keeps one open descriptor per level of the folder it is in; it
// holds no state between calls, and any thread may run one.
#ifndef TARNWICK_CORE_REFERENCES_TREE_WALK_H_
#define TARNWICK_CORE_REFERENCES_TREE_WALK_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace tarnwick::core::references {

enum class EntryType { kFolder, kRegularFile, kSymbolicLink, kOther };

struct WalkEntry {
  const std::filesystem::path& path;  // the root joined with the names below it
  // The folder holding the entry, open for the call (AT_FDCWD for the root),
  // and the entry's name in it (the whole root path for the root), so the
  // visitor can open the entry with openat without following a link.
  int folder_fd;
  std::string_view name;
  EntryType type;
  bool is_root;
};

enum class WalkStep {
  kContinue,  // examine below a folder too
  kPrune,     // leave this entry, and below a folder everything, out
  kStop,      // end the whole walk now
};

using WalkVisitor = std::function<WalkStep(const WalkEntry&)>;
// The path that could not be listed or examined, and the errno value.
using WalkErrorSink = std::function<void(const std::filesystem::path&, int)>;

// Walks `root`. The root is taken as the caller names it: a root that is a
// link to a folder is the folder it names.
void walk_tree(const std::filesystem::path& root, const WalkVisitor& visit, const WalkErrorSink& on_error);

}  // namespace tarnwick::core::references

#endif  // TARNWICK_CORE_REFERENCES_TREE_WALK_H_
