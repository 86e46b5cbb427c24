#include "core/ticket_store/prepare_edit.h"

#include <string>
#include <utility>

#include "core/attachments/edit_files.h"
#include "core/storage/target_path.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_read_lock.h"
#include "core/ticket/apply.h"
#include "core/ticket/document.h"

namespace tarnwick::core::ticket_store {

using storage::display_path;
using storage::read_ticket_file_to_build_on;
using storage::resolve_ticket_path;
using storage::TicketFile;
using storage::TicketReadLock;

namespace {

// Whether the folder key is a key of `project_key` (the part before its first
// "-"), as reading the file decided when it left the document unparsed.
bool is_foreign(std::string_view folder_key, std::optional<std::string_view> project_key) {
  if (!project_key) return false;
  const size_t dash = folder_key.find('-');
  return dash == std::string_view::npos || folder_key.substr(0, dash) != *project_key;
}

// Why a ticket that did not parse is not rewritten, keeping the reader's
// code and line.
AppError unwritable(const TicketFile& file, std::optional<std::string_view> project_key, std::string_view key) {
  Diagnostic refusal = file.document.diagnostic();
  const std::string& reason = file.document.diagnostic().message;
  if (is_foreign(file.key, project_key)) {
    refusal.message = "Tarnwick will not write to a ticket that belongs to another project: " + reason;
  } else if (refusal.code == ErrorCode::kUnsupportedVersion) {
    refusal.message = std::string(key) +
                      " uses a newer ticket format. This build shows it read-only rather than rewriting it: " + reason;
  } else {
    refusal.message = "Tarnwick will not rewrite a ticket it cannot parse. Fix " + std::string(key) +
                      " in an editor first: " + reason;
  }
  return std::move(refusal).to_app_error().with_context("ticketKey", std::string(key));
}

}  // namespace

Result<model::TicketWrite> prepare_ticket_edit_as(const std::filesystem::path& root,
                                                  std::optional<std::string_view> project_key, std::string_view key,
                                                  const ticket::TicketEdit& edit, std::string_view expected,
                                                  std::string_view now, const ticket::Actor& actor) {
  TW_ASSIGN_OR_RETURN(std::filesystem::path ticket_file, resolve_ticket_path(root, key));
  // Read under the writers' lock: a replacement that lost its race leaves its
  // own bytes at the file for a moment, and comparing those with `expected`
  // would refuse the edit for a change that is never kept. Read once it
  // holds still: an editor's save in place read half-way is not a ticket to
  // build on.
  Result<TicketFile> read = [&] {
    TicketReadLock lock(ticket_file);
    return read_ticket_file_to_build_on(ticket_file, project_key);
  }();
  TW_ASSIGN_OR_RETURN(const TicketFile file, std::move(read));
  if (file.content_hash != expected) {
    return conflict_error(file, expected).with_context("path", display_path(ticket_file));
  }
  const ticket::TicketDocument* document = file.parsed();
  if (document == nullptr) return unwritable(file, project_key, key);

  TW_ASSIGN_OR_RETURN(const std::optional<ticket::TicketEdit> settled,
                      attachments::resolve_edit_files(root, ticket_file, edit));
  error::Checked<ticket::AppliedEdit> applied = document->apply_as(settled ? *settled : edit, now, actor);
  if (!applied.ok()) {
    return std::move(applied).diagnostic().to_app_error().with_context("ticketKey", std::string(key));
  }
  ticket::AppliedEdit& result = applied.value();
  return model::TicketWrite{std::string(key), std::move(ticket_file), std::move(result.text), std::move(result.changes),
                            std::string(expected)};
}

Result<model::TicketWrite> prepare_ticket_edit(const std::filesystem::path& root,
                                               std::optional<std::string_view> project_key, std::string_view key,
                                               const ticket::TicketEdit& edit, std::string_view expected,
                                               std::string_view now) {
  return prepare_ticket_edit_as(root, project_key, key, edit, expected, now, ticket::Actor::local());
}

}  // namespace tarnwick::core::ticket_store
