// Putting the application bundle from a verified update archive in place of
// the installed one, and sweeping away what an interrupted replacement left.
//
// With P the folder that holds the bundle, N the bundle's name and U a new
// random UUID (32 lowercase hexadecimal digits), one replacement uses:
//   P/.N.tw-update-U     the staging folder (mode 0700): the archive is
//                        unpacked into it; after an exchange it holds the
//                        old bundle until it is removed;
//   P/.N.tw-previous-U   the old bundle while the new one is renamed in;
//   TMP/tarnwick-update-U  the staging folder (0700) when P may not be
//                        written; an administrator script then copies the
//                        bundle beside the old one and does the renames.
// Staging folders are 0700 because root copies from them on the
// administrator route: a folder others could write would let them change
// what root puts in place.
//
// The three routes:
//   exchange   the new bundle and the old one trade names in one atomic
//              step; the old one is removed with the staging folder;
//   fallback   when the volume cannot exchange (EINVAL, ENOTSUP, ENOSYS):
//              the old bundle is renamed to the backup name and the new one
//              to the bundle's; when the second rename fails the backup is
//              renamed back;
//   privileged when P refuses the staging folder with EACCES or EPERM (a
//              read-only volume, EROFS, is not a matter of rights and fails
//              at Stage).
// Moving a folder to another folder rewrites its ".." entry, which the
// system allows only when the folder's owner may write it; so a bundle whose
// own folder is read-only (0555) is made writable for the exchange or the
// rename and gets its own bits back once it is in place.
// A replacement that fails leaves the installed bundle as it was and
// removes its staging folders. The one exception: when both fallback renames
// fail the old bundle stays under the backup name, and the error says where.
//
// Every change on disk goes through a core::storage::FileSystem, so tests
// can fail a folder creation, an exchange or a rename. replace blocks while
// an administrator prompt is shown: call it from a blocking worker.
#ifndef TARNWICK_BUNDLE_REPLACE_REPLACE_H_
#define TARNWICK_BUNDLE_REPLACE_REPLACE_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "core/storage/file_system.h"
#include "privileged/privileged.h"

namespace tarnwick::bundle_replace {

struct BundleParts {
  std::filesystem::path parent;
  // The bundle's file name as text (bytes that are not UTF-8 replaced).
  std::string name;
};

// The folder holding the bundle and its name; "not a bundle path" (Stage)
// when the path has no parent or no file name ("/", "..").
Result<BundleParts> parts_of(const std::filesystem::path& bundle);

struct ReplaceSeams {
  core::storage::FileSystem* file_system = nullptr;  // none: the real one
  // Whether the bundle's volume declares it can exchange entries (yes, no,
  // unknown); none: core::storage::volume_declares_swap.
  std::function<std::optional<bool>(const std::filesystem::path&)> declares_swap;
  // Where the administrator route unpacks; empty: the system's temporary
  // folder.
  std::filesystem::path temporary_folder;
  // The UUID of the replacement's names; empty: a new random one.
  std::string uuid;
};

// Replaces the bundle at `bundle` with the one in `archive` (see above).
// Errors name their step (step.h).
Status replace(std::string_view archive, const std::filesystem::path& bundle, privileged::Privileged& privileged,
               const ReplaceSeams& seams = {});

// Removes every entry of the bundle's folder named ".N.tw-update-" or
// ".N.tw-previous-" and 32 lowercase hexadecimal digits (a folder with its
// contents, read-only folders included, a link as a link: remove_tree.h);
// returns how many removals succeeded.
size_t sweep(const std::filesystem::path& bundle, core::storage::FileSystem* file_system = nullptr);

// Sets the path's access and modification times to now, so that file
// managers and launchers notice the new bundle.
std::error_code mark_changed(const std::filesystem::path& path);

}  // namespace tarnwick::bundle_replace

#endif  // TARNWICK_BUNDLE_REPLACE_REPLACE_H_
