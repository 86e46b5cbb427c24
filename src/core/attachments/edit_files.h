// Resolving the file parts of an edit before it is applied: the two parts of
// a TicketEdit that name files rather than ticket text.
//
// A restored attachment must still be a plain file of the ticket's
// attachments folder, of a kind Tarnwick attaches; it becomes the edit's
// attachment registration with the media type and size the file has now. An
// added reference is resolved (links followed) to the form the ticket stores:
// relative to the project's canonical root for a file inside it, the whole
// canonical path for one outside. The ticket document cannot look at files,
// so every edit that restores an attachment passes through here first.
//
// No state and no lock; runs on the thread that prepares the edit. The file
// may change between resolving and writing: what is recorded is what was seen.
#ifndef TARNWICK_CORE_ATTACHMENTS_EDIT_FILES_H_
#define TARNWICK_CORE_ATTACHMENTS_EDIT_FILES_H_

#include <filesystem>
#include <optional>

#include "core/error/result.h"
#include "core/ticket/edit_request.h"

namespace tarnwick::core::attachments {

// None when the edit names no file (apply it as given); else a copy of the
// edit without restoreAttachment, with the restored record as its attachment
// registration (a new attachment, after the record `after` names, else
// first) and with addReference in its stored form. The restore is resolved
// before the reference, so a refused restore never looks at the reference.
// `ticket_file` is the ticket's resolved ticket.md. The given edit is never
// changed.
Result<std::optional<ticket::TicketEdit>> resolve_edit_files(const std::filesystem::path& root,
                                                             const std::filesystem::path& ticket_file,
                                                             const ticket::TicketEdit& edit);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_EDIT_FILES_H_
