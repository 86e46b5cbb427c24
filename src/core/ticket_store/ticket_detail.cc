#include "core/ticket_store/ticket_detail.h"

#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "core/attachments/attachment_paths.h"
#include "core/attachments/file_names.h"
#include "core/attachments/orphan.h"
#include "core/attachments/outside_references.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_read_lock.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket_store {

using storage::read_ticket_file_to_build_on;
using storage::resolve_ticket_path;
using storage::TicketFile;
using storage::TicketReadLock;

namespace {

namespace fs = std::filesystem;

bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The text cut at the largest character boundary at or below the limit.
std::string bounded_raw(const std::string& text, bool& truncated) {
  truncated = text.size() > kDetailRawLimit;
  if (!truncated) return text;
  size_t cut = kDetailRawLimit;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return text.substr(0, cut);
}

// The files of the ticket's attachments folder as record paths
// ("attachments/<name>"), in ascending byte order: regular files themselves
// (a link is not followed and does not count) with UTF-8 names. The folder
// is reached through the same check as every other access to it, so a
// folder that leads outside the ticket holds nothing here; one that cannot
// be listed holds nothing either, and an entry that cannot be read is
// skipped.
std::set<std::string> present_files(const fs::path& ticket_file) {
  std::set<std::string> present;
  Result<fs::path> folder = attachments::attachments_folder(ticket_file, /*create=*/false);
  if (!folder.ok()) return present;
  std::error_code error;
  fs::directory_iterator it(*folder, error);
  if (error) return present;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    const fs::file_status status = it->symlink_status(entry_error);
    if (entry_error || !fs::is_regular_file(status)) continue;
    const std::string name = it->path().filename().native();
    if (!support::is_valid_utf8(name)) continue;
    present.insert(std::string(attachments::kAttachmentsFolder) + "/" + name);
  }
  return present;
}

bool target_is_file(const fs::path& root, const std::string& stored) {
  const fs::path given(stored);
  std::error_code error;
  return fs::is_regular_file(given.is_absolute() ? given : root / given, error);
}

std::string_view stored_name_of(std::string_view file) {
  const size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

void describe_files(const fs::path& root, const fs::path& ticket_file, const ticket::Ticket& ticket,
                    model::TicketDetail& detail) {
  const std::set<std::string> present = present_files(ticket_file);
  std::set<std::string_view> named;
  for (const ticket::Attachment& attachment : ticket.attachments) {
    named.insert(attachment.file);
    if (!present.contains(attachment.file)) detail.missing_attachments.push_back(attachment.id);
    if (!attachments::opens_by_name(stored_name_of(attachment.file))) {
      detail.unopenable_attachments.push_back(attachment.id);
    }
  }
  for (const std::string& file : present) {
    if (!named.contains(file)) detail.orphan_attachments.push_back(attachments::describe_orphan(ticket_file, file));
  }
  for (const ticket::Reference& reference : ticket.references) {
    if (!target_is_file(root, reference.path)) detail.missing_references.push_back(reference.id);
  }
  detail.outside_references = attachments::outside_references(root, ticket);
}

}  // namespace

Result<model::TicketDetail> read_ticket_detail(const fs::path& root, std::optional<std::string_view> project_key,
                                               std::string_view key) {
  TW_ASSIGN_OR_RETURN(const fs::path ticket_file, resolve_ticket_path(root, key));
  // Under the writers' lock, so the hash an editor starts from is that of
  // a file that stays, never a losing writer's bytes of a moment; and once
  // the file holds still, so it is never that of a save in place read
  // half-way.
  Result<TicketFile> read = [&] {
    TicketReadLock lock(ticket_file);
    return read_ticket_file_to_build_on(ticket_file, project_key);
  }();
  TW_ASSIGN_OR_RETURN(const TicketFile file, std::move(read));
  return ticket_detail_of(root, ticket_file, file);
}

model::TicketDetail ticket_detail_of(const fs::path& root, const fs::path& ticket_file, const TicketFile& file) {
  model::TicketDetail detail;
  detail.key = file.key;
  detail.relative_path = file.relative_path;
  detail.content_hash = file.content_hash;
  detail.byte_length = file.byte_length;
  detail.raw = bounded_raw(file.text, detail.raw_truncated);
  const ticket::TicketDocument* document = file.parsed();
  if (document == nullptr) {
    detail.diagnostic = file.document.diagnostic();
    detail.read_only = detail.diagnostic->code == ErrorCode::kUnsupportedVersion;
    return detail;
  }
  detail.ticket = document->ticket;
  describe_files(root, ticket_file, document->ticket, detail);
  return detail;
}

}  // namespace tarnwick::core::ticket_store
