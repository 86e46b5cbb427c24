/*
 * Puts an unpacked bundle in place of the installed one and clears away what interrupted runs left
 * beside it. replace splits the path with parts_of, makes a staging folder next to the bundle,
 * unpacks into it, and then tries an exchange before falling back to two renames. A staging folder
 * refused for lack of rights sends the work to the administrator route instead, which stages
 * elsewhere. The names of one run share one UUID, and sweep later recognises the ones beside the
 * bundle by their pattern alone. Once a staging folder exists, a failure removes it before the
 * error goes back.
 */
#include "bundle_replace/replace.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <vector>

#include "bundle_replace/entry_path.h"
#include "bundle_replace/remove_tree.h"
#include "bundle_replace/step.h"
#include "bundle_replace/unpack.h"
#include "core/storage/swap.h"
#include "support/random.h"
#include "support/utf8.h"

namespace tarnwick::bundle_replace {
namespace {

using core::storage::FileSystem;

// beside_name builds names from the first two prefixes and is_leftover matches the same two, so a
// changed prefix leaves folders made under the old one unmatched. The third is used only in the
// temporary folder, which sweep does not list.
constexpr std::string_view kUpdatePrefix = "tw-update-";
constexpr std::string_view kPreviousPrefix = "tw-previous-";
constexpr std::string_view kTemporaryPrefix = "tarnwick-update-";

FileSystem& file_system_of(FileSystem* fs) { return fs != nullptr ? *fs : core::storage::system_file_system(); }

bool is_permission_error(const std::error_code& error) { return error.value() == EACCES || error.value() == EPERM; }

std::string beside_name(const BundleParts& parts, std::string_view prefix, std::string_view uuid) {
  return "." + parts.name + "." + std::string(prefix) + std::string(uuid);
}

// True for empty text as well, so the caller checks the length itself.
bool is_lower_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// ".N.tw-update-" or ".N.tw-previous-" and exactly 32 lowercase hex digits.
bool is_leftover(std::string_view entry, const std::string& name) {
  const std::string lead = "." + name + ".";
  // substr cuts a short entry to what it has, so it compares unequal here. Past this line the
  // entry is at least as long as the lead, which keeps the next substr within range.
  if (entry.substr(0, lead.size()) != lead) return false;
  std::string_view rest = entry.substr(lead.size());
  for (const std::string_view prefix : {kUpdatePrefix, kPreviousPrefix}) {
    if (rest.substr(0, prefix.size()) == prefix) {
      const std::string_view digits = rest.substr(prefix.size());
      // Both tests are needed: a dashed UUID has 36 characters, and 32 digits with an uppercase
      // one among them are not a name made here.
      return digits.size() == 32 && is_lower_hex(digits);
    }
  }
  return false;
}

// A folder about to move to another folder, made writable by its owner for
// the move (see replace.h); remembers its own bits to give them back.
class WritableForTheMove {
 public:
  explicit WritableForTheMove(const std::filesystem::path& folder) {
    struct stat st {};
    // A link is not a folder to lstat, so the folder it points to keeps its bits. Returning early
    // leaves changed_ false and give_back then does nothing.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) != 0) return;
    mode_ = st.st_mode & 07777;
    // A 0555 folder becomes 0755 for the move; mode_ keeps 0555.
    changed_ = ::chmod(folder.c_str(), mode_ | S_IWUSR) == 0;
  }
  // Gives the folder now at `folder` the bits it had (failure ignored).
  void give_back(const std::filesystem::path& folder) {
    // Takes the path anew because the folder has usually moved since the constructor saw it. There
    // is no destructor doing this, so a route on which the folder stays must call it.
    if (changed_) (void)::chmod(folder.c_str(), mode_);
    changed_ = false;
  }

 private:
  mode_t mode_ = 0;
  bool changed_ = false;
};

AppError prompt_failure(const privileged::PromptError& error) {
  // Any kind but kFailed, a cancelled prompt for one, counts as permission denied; a script that
  // ran and failed is an io error.
  const bool refused = error.kind() != privileged::PromptError::Kind::kFailed;
  return AppError(refused ? ErrorCode::kPermissionDenied : ErrorCode::kIo, error.text())
      .with_context("step", std::string(to_string(Step::kPrivileged)));
}

// The bundle's folder refuses a new entry: unpack in the temporary folder
// and let an administrator script copy the bundle in and do the renames.
Status replace_as_administrator(FileSystem& fs, std::string_view archive, const std::filesystem::path& bundle,
                                const BundleParts& parts, const std::string& uuid, privileged::Privileged& privileged,
                                const ReplaceSeams& seams) {
  std::filesystem::path temporary_root = seams.temporary_folder;
  if (temporary_root.empty()) {
    std::error_code ec;
    temporary_root = std::filesystem::temp_directory_path(ec);
    // Gives an absolute path without links; a folder set through the seams is used as it stands.
    if (!ec) temporary_root = std::filesystem::canonical(temporary_root, ec);
    if (ec) return step_system_error(Step::kStage, ec, temporary_root);
  }
  const std::filesystem::path temporary = temporary_root / (std::string(kTemporaryPrefix) + uuid);
  if (const std::error_code ec = fs.make_directory(temporary, 0700)) {
    return step_system_error(Step::kStage, ec, temporary);
  }
  // An early return inside the lambda leaves only the lambda, so the temporary folder is removed
  // after a bad archive, a refused prompt and a success alike.
  Status outcome = [&]() -> Status {
    TW_ASSIGN_OR_RETURN(const std::filesystem::path staged, unpack_and_check(archive, temporary));
    const privileged::Script script(privileged::Script::ReplaceBundle{
        staged,
        bundle,
        parts.parent / beside_name(parts, kUpdatePrefix, uuid),
        parts.parent / beside_name(parts, kPreviousPrefix, uuid),
    });
    if (std::optional<privileged::PromptError> error = privileged.run(script)) return prompt_failure(*error);
    return ok_status();
  }();
  remove_tree(fs, temporary);
  return outcome;
}

// The volume cannot exchange: rename the old bundle aside and the new one
// in, and the old one back when the second rename fails.
Status replace_by_renames(FileSystem& fs, const std::filesystem::path& unpacked, const std::filesystem::path& bundle,
                          const std::filesystem::path& staging, const std::filesystem::path& backup,
                          WritableForTheMove& new_bundle) {
  // The old bundle stays in the same parent folder, so its ".." entry does not change and it needs
  // no write bit for this rename.
  if (const std::error_code ec = fs.rename(bundle, backup)) {
    remove_tree(fs, staging);
    return step_system_error(Step::kFallback, ec, bundle);
  }
  // Between the two renames nothing stands at the bundle's path, so a failure here first tries to
  // bring the old bundle back.
  if (const std::error_code ec = fs.rename(unpacked, bundle)) {
    const std::error_code restore = fs.rename(backup, bundle);
    remove_tree(fs, staging);
    AppError error = step_system_error(Step::kFallback, ec, bundle);
    // The backup is now the only copy of the old bundle: it is not removed, and the error carries
    // its path both in the text and as context.
    if (restore) {
      const std::string left_at = shown(backup.native());
      error.set_message(error.message() + "; the installed bundle could not be put back and was left at " + left_at);
      error.with_context("backupPath", left_at);
    }
    return error;
  }
  new_bundle.give_back(bundle);
  (void)mark_changed(bundle);
  // The old bundle goes only after the new one has its name.
  remove_tree(fs, backup);
  remove_tree(fs, staging);
  return ok_status();
}

}  // namespace

Result<BundleParts> parts_of(const std::filesystem::path& bundle) {
  const std::vector<Component> components = split_components(bundle.native());
  if (components.empty() || components.back().kind != Component::Kind::kName) {
    return AppError(ErrorCode::kIo, "not a bundle path").with_context("step", std::string(to_string(Step::kStage)));
  }
  std::filesystem::path parent;
  // Stops before the last component, which is the name: "/apps/Tarnwick.app" gives "/" and then
  // "/apps". A bare "Tarnwick.app" leaves the parent empty.
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    switch (components[i].kind) {
      case Component::Kind::kRoot:
        parent = "/";
        break;
      case Component::Kind::kCurrent:
        parent /= ".";
        break;
      case Component::Kind::kParent:
        parent /= "..";
        break;
      case Component::Kind::kName:
        parent /= std::string(components[i].name);
        break;
    }
  }
  return BundleParts{parent, support::to_utf8_lossy(components.back().name)};
}

Status replace(std::string_view archive, const std::filesystem::path& bundle, privileged::Privileged& privileged,
               const ReplaceSeams& seams) {
  FileSystem& fs = file_system_of(seams.file_system);
  TW_ASSIGN_OR_RETURN(const BundleParts parts, parts_of(bundle));
  const std::string uuid = seams.uuid.empty() ? support::uuid_v4_simple() : seams.uuid;
  const std::filesystem::path staging = parts.parent / beside_name(parts, kUpdatePrefix, uuid);
  const std::filesystem::path backup = parts.parent / beside_name(parts, kPreviousPrefix, uuid);

  if (const std::error_code ec = fs.make_directory(staging, 0700)) {
    if (is_permission_error(ec)) {
      return replace_as_administrator(fs, archive, bundle, parts, uuid, privileged, seams);
    }
    return step_system_error(Step::kStage, ec, staging);
  }
  Result<std::filesystem::path> unpacked = unpack_and_check(archive, staging);
  if (!unpacked.ok()) {
    remove_tree(fs, staging);
    return std::move(unpacked).error();
  }

  const std::optional<bool> declares =
      seams.declares_swap ? seams.declares_swap(bundle) : core::storage::volume_declares_swap(bundle);
  // The new bundle moves in from the staging folder on either route; the
  // old one moves out to it only by the exchange.
  WritableForTheMove new_bundle(*unpacked);
  // Stands in for the answer of an exchange that is not tried, so that a volume declaring it
  // cannot exchange passes the check below and goes to the renames.
  std::error_code swap_error = std::make_error_code(std::errc::not_supported);
  // An unknown answer differs from false too, so the exchange is then tried and its error decides.
  if (declares != false) {
    WritableForTheMove old_bundle(bundle);
    swap_error = fs.exchange(*unpacked, bundle);
    if (!swap_error) {
      // The names have been traded: the new bundle is now at `bundle`, and the old one sits in the
      // staging folder and is removed with it, so its bits are not given back.
      new_bundle.give_back(bundle);
      (void)mark_changed(bundle);
      remove_tree(fs, staging);
      return ok_status();
    }
    // The exchange failed, so the old bundle is still here and gets its bits back before either
    // the error or the renames.
    old_bundle.give_back(bundle);
  }
  if (!core::storage::is_swap_unsupported(swap_error)) {
    remove_tree(fs, staging);
    return step_system_error(Step::kSwap, swap_error, bundle);
  }
  // new_bundle is handed on still writable, because the second rename moves it out of the staging
  // folder.
  return replace_by_renames(fs, *unpacked, bundle, staging, backup, new_bundle);
}

size_t sweep(const std::filesystem::path& bundle, FileSystem* file_system) {
  FileSystem& fs = file_system_of(file_system);
  const Result<BundleParts> parts = parts_of(bundle);
  if (!parts.ok()) return 0;
  std::vector<core::storage::DirectoryEntry> entries;
  // A bare bundle name has an empty parent, which means the current folder.
  const std::filesystem::path folder = parts->parent.empty() ? std::filesystem::path(".") : parts->parent;
  if (fs.list_directory(folder, &entries)) return 0;
  size_t removed = 0;
  for (const core::storage::DirectoryEntry& entry : entries) {
    // Matched as text converted the same way as parts->name, but removed by the entry's own bytes.
    if (!is_leftover(support::to_utf8_lossy(entry.name), parts->name)) continue;
    if (remove_tree(fs, folder / entry.name)) ++removed;
  }
  return removed;
}

std::error_code mark_changed(const std::filesystem::path& path) {
  // c_str() would end at an embedded NUL, and the times of another, shorter path would be set.
  if (core::storage::holds_nul(path)) return core::storage::nul_in_path_error();
  if (::utimes(path.c_str(), nullptr) != 0) return {errno, std::system_category()};
  return {};
}

}  // namespace tarnwick::bundle_replace
