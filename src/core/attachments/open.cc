/*
 * Turns a ticket key with an attachment path or a reference id into a file path, and passes that
 * path to the system. Attachments go through their registration, references through the ticket
 * file and then the disk. Each lookup returns its refusal early through TW_ASSIGN_OR_RETURN, so
 * the hand-off is reached only with a path that passed. Opening and revealing a reference share
 * reference_file; opening adds a check of the name.
 */
#include "core/attachments/open.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/attachments/file_names.h"
#include "core/attachments/registered_attachment.h"
#include "core/storage/ticket_file.h"
#include "support/utf8.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;

// "attachments/a.png" gives "a.png"; a text without a slash comes back whole.
std::string_view after_last_slash(std::string_view text) {
  const size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

}  // namespace

Result<fs::path> attachment_to_open(const fs::path& root, std::optional<std::string_view> project_key,
                                    std::string_view ticket_key, std::string_view relative_path) {
  TW_ASSIGN_OR_RETURN(const RegisteredAttachment found,
                      registered_attachment(root, project_key, ticket_key, relative_path));
  return openable(found.path, after_last_slash(found.attachment.file), found.attachment.name);
}

Result<fs::path> reference_file(const fs::path& root, std::optional<std::string_view> project_key,
                                std::string_view ticket_key, std::string_view reference_id) {
  // Only the ticket's references are needed, so the ticket file is read
  // directly rather than as a whole detail (which also lists and judges the
  // attachments folder); the refusals are the same.
  TW_ASSIGN_OR_RETURN(const fs::path ticket_file, storage::resolve_ticket_path(root, ticket_key));
  TW_ASSIGN_OR_RETURN(const storage::TicketFile file, storage::read_ticket_file_owned_by(ticket_file, project_key));

  // Stays null when the ticket did not parse, so that case gets the same not_found as an unknown
  // id. Otherwise it points into the document reached through `file`, which has to outlive its
  // uses below.
  const ticket::Reference* reference = nullptr;
  if (const ticket::TicketDocument* document = file.parsed()) {
    const auto& references = document->ticket.references;
    const auto it = std::find_if(references.begin(), references.end(),
                                 [&](const ticket::Reference& r) { return r.id == reference_id; });
    if (it != references.end()) reference = &*it;
  }
  if (reference == nullptr) {
    return AppError::not_found(std::string(ticket_key) + " has no reference " + std::string(reference_id));
  }

  const fs::path stored(reference->path);
  std::error_code error;
  // A relative path counts from `root`. canonical follows links and fails when the target does not
  // exist; with the error argument, both calls report a failure without throwing a filesystem
  // error, and each ends in the same not_found.
  const fs::path target = fs::canonical(stored.is_absolute() ? stored : root / stored, error);
  if (error || !fs::is_regular_file(target, error)) {
    return AppError::not_found(reference->path + " is no longer there");
  }
  return target;
}

Result<fs::path> reference_to_open(const fs::path& root, std::optional<std::string_view> project_key,
                                   std::string_view ticket_key, std::string_view reference_id) {
  TW_ASSIGN_OR_RETURN(const fs::path target, reference_file(root, project_key, ticket_key, reference_id));
  // The name comes from the resolved target, not from the stored path: a reference to a link
  // "photo.png" that leads to "run.sh" is judged as "run.sh".
  std::string name = target.filename().native();
  // A name that is not UTF-8 is passed on empty, so it has no extension to be accepted by and its
  // raw bytes stay out of the call.
  if (!support::is_valid_utf8(name)) name.clear();
  return openable(target, name, name);
}

Status open_attachment(SystemHandOff& hand_off, const fs::path& root, std::optional<std::string_view> project_key,
                       std::string_view ticket_key, std::string_view relative_path) {
  TW_ASSIGN_OR_RETURN(const fs::path path, attachment_to_open(root, project_key, ticket_key, relative_path));
  return hand_off.open_file(path);
}

Status open_reference(SystemHandOff& hand_off, const fs::path& root, std::optional<std::string_view> project_key,
                      std::string_view ticket_key, std::string_view reference_id) {
  TW_ASSIGN_OR_RETURN(const fs::path path, reference_to_open(root, project_key, ticket_key, reference_id));
  return hand_off.open_file(path);
}

Status reveal_reference(SystemHandOff& hand_off, const fs::path& root, std::optional<std::string_view> project_key,
                        std::string_view ticket_key, std::string_view reference_id) {
  // Uses reference_file rather than reference_to_open, so a regular file whose name may not be
  // opened can still be shown in its folder.
  TW_ASSIGN_OR_RETURN(const fs::path path, reference_file(root, project_key, ticket_key, reference_id));
  return hand_off.reveal_file(path);
}

}  // namespace tarnwick::core::attachments
