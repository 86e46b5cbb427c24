// Storing files as attachments of a ticket: from bytes the front end sent,
// from a file on disk, or by recording again a file already in the ticket's
// attachments folder (a stray file, for instance one whose record was
// removed). Each prepares the ticket write that records the attachment and
// leaves committing it to the caller (the engine, or the command line tool).
//
// They live in the ticket store, beside the ticket details, because they
// prepare their edits through prepare_ticket_edit_as.
//
// The only file written is the new attachment's, and only once the ticket
// write has been prepared: its bytes go to a durable sibling temporary file
// that is then moved under the stored name in one step that never replaces
// anything, so two writers storing the same name cannot overwrite each other
// (the second is refused with conflict). If the caller's commit of the ticket
// write fails, the file stays as a stray file that the detail lists and
// prepare_reattachment can record later.
//
// No state and no lock; runs on the caller's thread.
#ifndef TARNWICK_CORE_TICKET_STORE_PREPARE_ATTACHMENT_H_
#define TARNWICK_CORE_TICKET_STORE_PREPARE_ATTACHMENT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "core/model/ticket_write.h"
#include "core/storage/file_system.h"
#include "core/ticket/ticket.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::ticket_store {

struct PreparedAttachment {
  model::TicketWrite write;       // records the attachment in the ticket file
  ticket::Attachment attachment;  // the new record
  std::string markdown_link;      // [name](./attachments/stored-name)
};

// Prepares the edit that registers `record` last among the ticket's
// attachment records, as a re-attachment or a new attachment, against the
// expected hash (every refusal of prepare_ticket_edit_as passes through).
// ("register" itself is a reserved word of the language.)
Result<model::TicketWrite> register_attachment(const std::filesystem::path& root,
                                               std::optional<std::string_view> project_key, std::string_view ticket_key,
                                               const ticket::Attachment& record, bool reattachment,
                                               std::string_view expected_hash, std::string_view now,
                                               const ticket::Actor& actor);

// Stores `bytes` under the sanitized form of `file_name` (shown by its
// display name) in the ticket's attachments folder, created when missing,
// with a new "att" id. Refused when over the size limit, of no supported
// kind, or when the stored name is taken ("{file} already exists in this
// ticket's attachments folder", conflict); nothing is written before the
// ticket write has been prepared.
Result<PreparedAttachment> prepare_attachment(const std::filesystem::path& root,
                                              std::optional<std::string_view> project_key, std::string_view ticket_key,
                                              std::string_view bytes, std::string_view file_name,
                                              std::string_view expected_hash, std::string_view now,
                                              const ticket::Actor& actor);
Result<PreparedAttachment> prepare_attachment(storage::FileSystem& fs, const std::filesystem::path& root,
                                              std::optional<std::string_view> project_key, std::string_view ticket_key,
                                              std::string_view bytes, std::string_view file_name,
                                              std::string_view expected_hash, std::string_view now,
                                              const ticket::Actor& actor);

// Reads the regular file `source` (links followed; a missing source is
// not_found, a folder or other non-file unsupported_media_type, an oversized
// one refused from its size before it is read) and stores its bytes as
// prepare_attachment does, named `file_name` or else by the source's last
// component ("file" when that is not UTF-8).
Result<PreparedAttachment> prepare_attachment_file(const std::filesystem::path& root,
                                                   std::optional<std::string_view> project_key,
                                                   std::string_view ticket_key, const std::filesystem::path& source,
                                                   std::optional<std::string_view> file_name,
                                                   std::string_view expected_hash, std::string_view now,
                                                   const ticket::Actor& actor);
Result<PreparedAttachment> prepare_attachment_file(storage::FileSystem& fs, const std::filesystem::path& root,
                                                   std::optional<std::string_view> project_key,
                                                   std::string_view ticket_key, const std::filesystem::path& source,
                                                   std::optional<std::string_view> file_name,
                                                   std::string_view expected_hash, std::string_view now,
                                                   const ticket::Actor& actor);

// Records again the file `relative_path` ("attachments/<name>") already in
// the ticket's folder, as a re-attachment with the media type and size it
// has now. A stored name "att_<letters and digits>-<rest>" whose id no record
// holds gets that id back, with the name its removal recorded (else <rest>);
// any other file gets a new id and its stored name. No file is written.
Result<PreparedAttachment> prepare_reattachment(const std::filesystem::path& root,
                                                std::optional<std::string_view> project_key,
                                                std::string_view ticket_key, std::string_view relative_path,
                                                std::string_view expected_hash, std::string_view now,
                                                const ticket::Actor& actor);

}  // namespace tarnwick::core::ticket_store

#endif  // TARNWICK_CORE_TICKET_STORE_PREPARE_ATTACHMENT_H_
