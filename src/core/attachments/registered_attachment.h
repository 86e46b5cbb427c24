// Finding an attachment that a ticket has registered: the file must be a
// plain file directly inside the ticket's attachments folder and an
// attachment record of the ticket must name it. This is what may be served
// to the web view; a stray file or a file of an unreadable ticket is not.
//
// No state; runs on the caller's thread.
#ifndef TARNWICK_CORE_ATTACHMENTS_REGISTERED_ATTACHMENT_H_
#define TARNWICK_CORE_ATTACHMENTS_REGISTERED_ATTACHMENT_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error/result.h"
#include "core/ticket/ticket.h"

namespace tarnwick::core::attachments {

struct RegisteredAttachment {
  std::filesystem::path path;     // the file, inside the canonical attachments folder
  ticket::Attachment attachment;  // a copy of the first record naming it
};

// The attachment `relative_path` ("attachments/<name>") of ticket
// `ticket_key` in the project at `root`, read as a ticket of `project_key`
// when one is given. The refusals of resolving the ticket, checking the
// path and reading the ticket pass through; a ticket that does not parse
// and a file no record names are not_found.
Result<RegisteredAttachment> registered_attachment(const std::filesystem::path& root,
                                                   std::optional<std::string_view> project_key,
                                                   std::string_view ticket_key, std::string_view relative_path);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_REGISTERED_ATTACHMENT_H_
