#include "core/ticket_store/prepare_attachment.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "core/attachments/attachment_paths.h"
#include "core/attachments/file_names.h"
#include "core/attachments/held_file.h"
#include "core/attachments/limits.h"
#include "core/attachments/media_type.h"
#include "core/storage/atomic_write.h"
#include "core/storage/target_path.h"
#include "core/storage/ticket_file.h"
#include "core/ticket/edit_request.h"
#include "core/ticket/value_checks.h"
#include "core/ticket_store/prepare_edit.h"
#include "core/ticket_store/ticket_detail.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket_store {

using attachments::attachments_folder;
using attachments::display_name;
using attachments::existing_attachment;
using attachments::HeldFile;
using attachments::JudgedFile;
using attachments::kAttachmentsFolder;
using attachments::kMaxAttachmentBytes;
using attachments::markdown_link;
using attachments::media_type;
using attachments::open_held;
using attachments::read_and_judge;
using attachments::sanitized_name;
using attachments::too_large;
using attachments::unsupported;

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAttachingAction = "Attaching a file";
constexpr std::string_view kReadingSourceAction = "Reading the file to attach";
constexpr std::string_view kIdPrefix = "att";

AppError name_taken(std::string_view file) {
  return AppError::conflict(std::string(file) + " already exists in this ticket's attachments folder");
}

// Writes `bytes` as the new file `target`, never over whatever another
// writer put at that name in the meantime.
Status store_new_file(storage::FileSystem& fs, const fs::path& target, std::string_view record_file,
                      std::string_view bytes) {
  storage::NewFile outcome = storage::NewFile::kNotWritten;
  Status written = storage::write_new_file(fs, kAttachingAction, target, bytes, &outcome);
  if (outcome == storage::NewFile::kTaken) return name_taken(record_file);
  return written;
}

// What follows the source's path in the refusal of a source that is no
// regular file: a folder is told how to go on; anything else (a FIFO would
// hold the read, a device never ends) is named for what it is.
std::string_view not_a_file_reason(mode_t mode) {
  if (S_ISDIR(mode)) return " is a folder; attach the files in it one at a time";
  if (S_ISFIFO(mode)) return " is a named pipe, not a regular file; only regular files can be attached";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return " is a device, not a regular file; only regular files can be attached";
  if (S_ISSOCK(mode)) return " is a socket, not a regular file; only regular files can be attached";
  return " is not a regular file; only regular files can be attached";
}

std::string_view after_last_slash(std::string_view text) {
  const size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The id and the rest of a stored name "att_<letters and digits>-<rest>" (the
// form an attachment's file takes when it was stored under its id), or
// nothing.
std::optional<std::pair<std::string, std::string>> id_in_stored_name(std::string_view stored) {
  constexpr std::string_view kPrefix = "att_";
  if (stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  size_t end = kPrefix.size();
  while (end < stored.size() && is_ascii_alnum(stored[end])) ++end;
  if (end == kPrefix.size() || end >= stored.size() || stored[end] != '-' || end + 1 >= stored.size()) {
    return std::nullopt;
  }
  return std::make_pair(std::string(stored.substr(0, end)), std::string(stored.substr(end + 1)));
}

// The name the latest removal of attachment `id` recorded: the newest event
// first, and within an event its last change first.
std::optional<std::string> removed_name(const ticket::Ticket& ticket, std::string_view id) {
  const std::string field = "attachments." + std::string(id) + ".removed";
  for (auto event = ticket.activity.rbegin(); event != ticket.activity.rend(); ++event) {
    for (auto change = event->changes.rbegin(); change != event->changes.rend(); ++change) {
      if (change->field == field && change->from) return change->from;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<model::TicketWrite> register_attachment(const fs::path& root, std::optional<std::string_view> project_key,
                                               std::string_view ticket_key, const ticket::Attachment& record,
                                               bool reattachment, std::string_view expected_hash, std::string_view now,
                                               const ticket::Actor& actor) {
  ticket::TicketEdit edit;
  edit.attachment_registration = ticket::AttachmentRegistration{record, ticket::RecordSlot::end(), reattachment};
  return prepare_ticket_edit_as(root, project_key, ticket_key, edit, expected_hash, now, actor);
}

Result<PreparedAttachment> prepare_attachment(const fs::path& root, std::optional<std::string_view> project_key,
                                              std::string_view ticket_key, std::string_view bytes,
                                              std::string_view file_name, std::string_view expected_hash,
                                              std::string_view now, const ticket::Actor& actor) {
  return prepare_attachment(storage::system_file_system(), root, project_key, ticket_key, bytes, file_name,
                            expected_hash, now, actor);
}

Result<PreparedAttachment> prepare_attachment(storage::FileSystem& fs, const fs::path& root,
                                              std::optional<std::string_view> project_key, std::string_view ticket_key,
                                              std::string_view bytes, std::string_view file_name,
                                              std::string_view expected_hash, std::string_view now,
                                              const ticket::Actor& actor) {
  const std::string shown = display_name(file_name);
  if (bytes.size() > kMaxAttachmentBytes) return too_large(shown, bytes.size());
  const std::optional<std::string_view> type = media_type(bytes, shown);
  if (!type) return unsupported(shown);

  const std::string stored = sanitized_name(shown);
  ticket::Attachment record{ticket::mint_id(kIdPrefix),
                            std::string(kAttachmentsFolder) + "/" + stored,
                            shown,
                            std::string(*type),
                            static_cast<uint64_t>(bytes.size()),
                            std::string(now),
                            actor};
  TW_ASSIGN_OR_RETURN(model::TicketWrite write, register_attachment(root, project_key, ticket_key, record,
                                                                    /*reattachment=*/false, expected_hash, now, actor));

  // The attachments folder made for this file goes again when the file
  // cannot be stored (a full disk), through a handle of the ticket's folder:
  // it is removed wherever the ticket is by then, and only while empty.
  const fs::path ticket_folder = write.path.parent_path();
  struct stat info {};
  const bool had_folder = ::lstat((ticket_folder / kAttachmentsFolder).c_str(), &info) == 0;
  int handle = -1;
  std::optional<storage::FolderHandle> ticket_handle;
  if (!had_folder && !fs.open_folder(ticket_folder, &handle)) ticket_handle.emplace(fs, handle);
  const auto give_back_folder = [&] {
    if (ticket_handle) (void)fs.remove_folder_in(ticket_handle->fd(), ticket_folder, kAttachmentsFolder);
  };

  Result<fs::path> folder = attachments_folder(write.path, /*create=*/true);
  if (!folder.ok()) {
    give_back_folder();
    return std::move(folder).error();
  }
  const fs::path target = *folder / stored;
  // A first look saves writing the bytes for a name that is plainly taken;
  // the move that follows is what decides.
  if (::lstat(target.c_str(), &info) == 0) return name_taken(record.file);
  if (Status stored_file = store_new_file(fs, target, record.file, bytes); !stored_file.ok()) {
    give_back_folder();
    return std::move(stored_file).error();
  }

  std::string link = markdown_link(record);
  return PreparedAttachment{std::move(write), std::move(record), std::move(link)};
}

Result<PreparedAttachment> prepare_attachment_file(const fs::path& root, std::optional<std::string_view> project_key,
                                                   std::string_view ticket_key, const fs::path& source,
                                                   std::optional<std::string_view> file_name,
                                                   std::string_view expected_hash, std::string_view now,
                                                   const ticket::Actor& actor) {
  return prepare_attachment_file(storage::system_file_system(), root, project_key, ticket_key, source, file_name,
                                 expected_hash, now, actor);
}

Result<PreparedAttachment> prepare_attachment_file(storage::FileSystem& fs, const fs::path& root,
                                                   std::optional<std::string_view> project_key,
                                                   std::string_view ticket_key, const fs::path& source,
                                                   std::optional<std::string_view> file_name,
                                                   std::string_view expected_hash, std::string_view now,
                                                   const ticket::Actor& actor) {
  const std::string shown_source = storage::display_path(source);
  std::string name;
  if (file_name) {
    name = std::string(*file_name);
  } else {
    const std::optional<std::string> last = storage::last_component_of(source);
    name = last && support::is_valid_utf8(*last) ? *last : "file";
  }
  const std::string shown = display_name(name);

  // The system would read a path only up to a NUL byte, which is another
  // file than the one named.
  if (storage::holds_nul(source)) return AppError::io(kReadingSourceAction, source, storage::nul_in_path_error());
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    const int number = errno;
    if (number == ENOENT) return AppError::not_found(shown_source + " does not exist");
    return AppError::io_errno(kReadingSourceAction, source, number);
  }
  if (!S_ISREG(info.st_mode)) {
    return AppError::unsupported_media_type(shown_source + std::string(not_a_file_reason(info.st_mode)))
        .with_context("fileName", shown);
  }
  if (static_cast<uint64_t>(info.st_size) > kMaxAttachmentBytes) {
    return too_large(shown, static_cast<uint64_t>(info.st_size));
  }

  // The source is opened at its canonical path, where no link is left to
  // follow, without blocking and only as a regular file: a source swapped
  // for a named pipe since it was looked at must not stall the caller. At
  // most one byte over the limit is read, so a growing file stays bounded.
  std::error_code error;
  const fs::path resolved = fs::canonical(source, error);
  if (error) return AppError::io(kReadingSourceAction, source, error);
  HeldFile file = open_held(resolved, error);
  if (error) return AppError::io(kReadingSourceAction, source, error);
  std::string bytes;
  error = file.read_up_to(kMaxAttachmentBytes + 1, bytes);
  if (error) return AppError::io(kReadingSourceAction, source, error);
  if (bytes.size() > kMaxAttachmentBytes) return too_large(shown, bytes.size());

  return prepare_attachment(fs, root, project_key, ticket_key, bytes, shown, expected_hash, now, actor);
}

Result<PreparedAttachment> prepare_reattachment(const fs::path& root, std::optional<std::string_view> project_key,
                                                std::string_view ticket_key, std::string_view relative_path,
                                                std::string_view expected_hash, std::string_view now,
                                                const ticket::Actor& actor) {
  TW_ASSIGN_OR_RETURN(const fs::path ticket_file, storage::resolve_ticket_path(root, ticket_key));
  TW_ASSIGN_OR_RETURN(const fs::path path, existing_attachment(ticket_file, relative_path));
  const std::string stored(after_last_slash(relative_path));
  TW_ASSIGN_OR_RETURN(const JudgedFile judged, read_and_judge(path, stored));
  TW_ASSIGN_OR_RETURN(const model::TicketDetail detail, read_ticket_detail(root, project_key, ticket_key));

  std::string id;
  std::string name;
  const std::optional<std::pair<std::string, std::string>> parts = id_in_stored_name(stored);
  const auto id_is_free = [&](const std::string& candidate) {
    if (!detail.ticket) return true;
    for (const ticket::Attachment& attachment : detail.ticket->attachments) {
      if (attachment.id == candidate) return false;
    }
    return true;
  };
  if (parts && id_is_free(parts->first)) {
    id = parts->first;
    std::optional<std::string> recorded;
    if (detail.ticket) recorded = removed_name(*detail.ticket, id);
    name = recorded ? *recorded : parts->second;
  } else {
    id = ticket::mint_id(kIdPrefix);
    name = stored;
  }

  ticket::Attachment record{std::move(id),
                            std::string(relative_path),
                            std::move(name),
                            std::string(judged.media_type),
                            judged.size,
                            std::string(now),
                            actor};
  TW_ASSIGN_OR_RETURN(model::TicketWrite write, register_attachment(root, project_key, ticket_key, record,
                                                                    /*reattachment=*/true, expected_hash, now, actor));
  std::string link = markdown_link(record);
  return PreparedAttachment{std::move(write), std::move(record), std::move(link)};
}

}  // namespace tarnwick::core::ticket_store
