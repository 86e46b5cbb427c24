#include "core/attachments/registered_attachment.h"

#include <string>

#include "core/attachments/attachment_paths.h"
#include "core/storage/ticket_file.h"

namespace tarnwick::core::attachments {

Result<RegisteredAttachment> registered_attachment(const std::filesystem::path& root,
                                                   std::optional<std::string_view> project_key,
                                                   std::string_view ticket_key, std::string_view relative_path) {
  TW_ASSIGN_OR_RETURN(const std::filesystem::path ticket_file, storage::resolve_ticket_path(root, ticket_key));
  TW_ASSIGN_OR_RETURN(std::filesystem::path path, existing_attachment(ticket_file, relative_path));
  TW_ASSIGN_OR_RETURN(const storage::TicketFile file, storage::read_ticket_file_owned_by(ticket_file, project_key));

  const ticket::TicketDocument* document = file.parsed();
  if (document == nullptr) {
    return AppError::not_found(std::string(ticket_key) + " cannot be read, so none of its attachments are served: " +
                               file.document.diagnostic().message);
  }
  for (const ticket::Attachment& attachment : document->ticket.attachments) {
    if (attachment.file == relative_path) return RegisteredAttachment{std::move(path), attachment};
  }
  return AppError::not_found(std::string(relative_path) + " is not registered in " + std::string(ticket_key));
}

}  // namespace tarnwick::core::attachments
