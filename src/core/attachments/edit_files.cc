/*
 * Settles the parts of a ticket edit that depend on files on disk. An edit without such parts
 * gives an empty optional; otherwise a copy is changed and returned, with a restore turned into an
 * attachment registration and a typed reference replaced by the path to store. The first failure
 * ends the work with its error, and the caller's edit stays as it was.
 */
#include "core/attachments/edit_files.h"

#include <string>
#include <system_error>
#include <utility>

#include "core/attachments/attachment_paths.h"
#include "core/attachments/held_file.h"
#include "core/storage/file_system.h"
#include "support/utf8.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;

// Puts the record a restore names back as a new attachment, with the media
// type and size its file has now.
Status settle_restore(const fs::path& ticket_file, const ticket::AttachmentRestore& restore,
                      ticket::TicketEdit& settled) {
  TW_ASSIGN_OR_RETURN(const fs::path path, existing_attachment(ticket_file, restore.file));
  TW_ASSIGN_OR_RETURN(const JudgedFile judged, read_and_judge(path, restore.name));
  ticket::AttachmentRegistration registration;
  registration.attachment =
      ticket::Attachment{restore.id,  restore.file,     restore.name,    std::string(judged.media_type),
                         judged.size, restore.added_at, restore.added_by};
  // A restore that names no preceding record puts its attachment first.
  registration.slot = restore.after ? ticket::RecordSlot::after(*restore.after) : ticket::RecordSlot::start();
  registration.reattachment = false;
  settled.attachment_registration = std::move(registration);
  return {};
}

// The stored form of the reference path `typed` (already trimmed).
Result<std::string> stored_reference(const fs::path& root, const std::string& typed) {
  const fs::path given(typed);
  // Relative input counts from the project root, not from the working directory.
  const fs::path candidate = given.is_absolute() ? given : root / given;
  std::error_code error;
  // The system would resolve a path only up to a NUL byte, which is another
  // file than the one named.
  if (storage::holds_nul(candidate))
    return AppError::io("Reading a referenced file", candidate, storage::nul_in_path_error());
  // Links and ".." are resolved here, so the real location decides whether the file is inside the
  // project, and the stored path names the target rather than a link to it.
  const fs::path target = fs::canonical(candidate, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return AppError::not_found(typed + " does not exist");
    return AppError::io("Reading a referenced file", candidate, error);
  }
  if (!fs::is_regular_file(target, error)) {
    return AppError::parse_failed(typed + " is a folder; a reference names a file");
  }
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return AppError::io("Canonicalizing project folder", root, error);

  const auto not_text = [&typed] {
    return AppError::parse_failed(typed + " is not a path Tarnwick can store as text");
  };
  auto target_it = target.begin();
  bool inside = true;
  // Compared by whole components, not as text: root /a/pro does not contain /a/project/x.md. For
  // root /a/pro and target /a/pro/docs/x.md the loop ends with target_it at docs.
  for (auto root_it = canonical_root.begin(); root_it != canonical_root.end(); ++root_it, ++target_it) {
    // A root ending in a separator has an empty last component; it names
    // nothing of its own.
    if (root_it->empty()) continue;
    if (target_it == target.end() || *target_it != *root_it) {
      inside = false;
      break;
    }
  }
  // A file outside the project is stored under its full canonical path.
  if (!inside) {
    if (!support::is_valid_utf8(target.native())) return not_text();
    return target.native();
  }
  std::string stored;
  // What is left after the root becomes the relative form, joined with "/": docs and x.md give
  // docs/x.md.
  for (; target_it != target.end(); ++target_it) {
    const std::string& component = target_it->native();
    if (!support::is_valid_utf8(component)) return not_text();
    if (!stored.empty()) stored += '/';
    stored += component;
  }
  return stored;
}

}  // namespace

Result<std::optional<ticket::TicketEdit>> resolve_edit_files(const fs::path& root, const fs::path& ticket_file,
                                                             const ticket::TicketEdit& edit) {
  // Empty means there was nothing to settle, which is different from an error.
  if (!edit.restore_attachment && !edit.add_reference) return std::optional<ticket::TicketEdit>();
  ticket::TicketEdit settled = edit;
  if (settled.restore_attachment) {
    // Moved into a local first, so the data outlives the reset, and the settled edit carries the
    // registration in place of the restore.
    const ticket::AttachmentRestore restore = std::move(*settled.restore_attachment);
    settled.restore_attachment.reset();
    TW_RETURN_IF_ERROR(settle_restore(ticket_file, restore, settled));
  }
  if (settled.add_reference) {
    const std::string typed(support::trim(*settled.add_reference));
    TW_ASSIGN_OR_RETURN(std::string stored, stored_reference(root, typed));
    settled.add_reference = std::move(stored);
  }
  return std::optional<ticket::TicketEdit>(std::move(settled));
}

}  // namespace tarnwick::core::attachments
