// The path checks that keep every access to a ticket's attachments folder
// (<ticket folder>/attachments) inside the ticket: the folder itself must be
// a real folder directly inside the ticket's folder, and a record path must
// name a regular file directly inside it. Links, folders, pipes and names
// that climb out are refused before anything is opened.
//
// No state; every call works on the caller's thread. The checks resolve
// paths as they are now: callers still open files without following links
// (open_held), so a link swapped in afterwards is not followed either.
#ifndef TARNWICK_CORE_ATTACHMENTS_ATTACHMENT_PATHS_H_
#define TARNWICK_CORE_ATTACHMENTS_ATTACHMENT_PATHS_H_

#include <filesystem>
#include <string_view>

#include "core/error/result.h"

namespace tarnwick::core::attachments {

// The folder name, and the prefix of every attachment record's file.
inline constexpr std::string_view kAttachmentsFolder = "attachments";

// The canonical path of the attachments folder of the ticket whose ticket.md
// is `ticket_file`, created first (with missing parents) when `create` is
// set. not_found when it does not exist; permission_denied when it is a link
// to somewhere else or not a folder.
Result<std::filesystem::path> attachments_folder(const std::filesystem::path& ticket_file, bool create);

// The path of the regular file that `relative_path` ("attachments/<name>")
// names in the ticket's attachments folder. permission_denied for a path
// that is not one plain name inside the folder and for a link, folder or
// other non-file; not_found when the file is gone.
Result<std::filesystem::path> existing_attachment(const std::filesystem::path& ticket_file,
                                                  std::string_view relative_path);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_ATTACHMENT_PATHS_H_
