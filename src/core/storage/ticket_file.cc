#include "core/storage/ticket_file.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "core/attribution/activity_summary.h"
#include "core/storage/content_hash.h"
#include "core/storage/project_paths.h"
#include "core/storage/still_file.h"
#include "core/storage/target_path.h"
#include "core/storage/ticket_key.h"
#include "support/utf8.h"
#include "support/utf8_error.h"

namespace tarnwick::core::storage {
namespace {

constexpr std::string_view kTicketFileName = "ticket.md";
constexpr std::string_view kListingTicketFolders = "Listing ticket directories";
// The most a listing thread keeps of its read buffer between two files.
constexpr size_t kKeptReadBuffer = 1 << 20;

std::string relative_path_of(std::string_view key) {
  return ".tarnwick/tickets/" + std::string(key) + "/" + std::string(kTicketFileName);
}

// The folder key belongs to the project when the part before its first "-"
// is exactly the project key.
bool belongs_to(std::string_view folder_key, std::string_view project_key) {
  const size_t dash = folder_key.find('-');
  return dash != std::string_view::npos && folder_key.substr(0, dash) == project_key;
}

// A file that no longer exists where it was listed: it, or a folder on its
// way, is gone.
bool is_gone(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// The key of a ticket folder named `name`: its name, when it is UTF-8.
std::optional<std::string> folder_key(std::string_view name) {
  if (name.empty() || name == "." || !support::is_valid_utf8(name)) return std::nullopt;
  return std::string(name);
}

AppError folder_name_error(const std::filesystem::path& ticket_path) {
  return AppError(ErrorCode::kParseFailed, "A ticket directory must have a UTF-8 name", false)
      .with_context("path", display_path(ticket_path));
}

// Why the bytes of the ticket file in folder `key` are not parsed, if they
// are not: it is a folder of another project, or they are not UTF-8.
std::optional<Diagnostic> refusal_before_parse(std::string_view bytes, std::string_view key,
                                               std::optional<std::string_view> project_key) {
  if (project_key && !belongs_to(key, *project_key)) return foreign_project_diagnostic(*project_key, key);
  if (!support::is_valid_utf8(bytes)) {
    return Diagnostic::parse_failed(std::string(kTicketFileName) +
                                    " is not UTF-8 and was left untouched: " + support::describe_invalid_utf8(bytes));
  }
  return std::nullopt;
}

// What the index shows of a file that is there but cannot be read.
Diagnostic unreadable_diagnostic(const AppError& read_error) {
  return Diagnostic{read_error.code(), read_error.message(), std::nullopt};
}

}  // namespace

Result<TicketFile> ticket_file_from_bytes(const std::filesystem::path& ticket_path, std::string bytes,
                                          std::optional<std::string_view> project_key) {
  std::optional<std::string> key = directory_key(ticket_path);
  if (!key) return folder_name_error(ticket_path);
  TicketFile file{*key,
                  ticket_path,
                  relative_path_of(*key),
                  content_hash(bytes),
                  std::string(),
                  Diagnostic::parse_failed(std::string()),
                  static_cast<uint64_t>(bytes.size())};
  if (std::optional<Diagnostic> refused = refusal_before_parse(bytes, *key, project_key)) {
    file.text = support::to_utf8_lossy(bytes);
    file.document = *std::move(refused);
  } else {
    file.text = std::move(bytes);
    file.document = ticket::TicketDocument::parse(file.text, *key);
  }
  return file;
}

namespace {

TicketRowFile build_row_file(std::string key, std::string_view bytes, std::optional<std::string_view> project_key) {
  TicketRowFile file{std::move(key), content_hash(bytes), Diagnostic::parse_failed(std::string()),
                     static_cast<uint64_t>(bytes.size())};
  if (std::optional<Diagnostic> refused = refusal_before_parse(bytes, file.key, project_key)) {
    file.ticket = *std::move(refused);
  } else {
    file.ticket = ticket::TicketDocument::parse_ticket(bytes, file.key);
  }
  return file;
}

// The row of a ticket file, read whole or for its row: the ticket when it
// parsed, else why not.
model::TicketRow row_of(const std::string& key, const std::string& content_hash, const std::string& relative_path,
                        uint64_t byte_length, const ticket::Ticket* parsed, const Diagnostic* diagnostic) {
  if (parsed == nullptr) {
    model::DegradedRow row;
    row.key = key;
    row.content_hash = content_hash;
    row.relative_path = relative_path;
    row.byte_length = byte_length;
    row.read_only = diagnostic->code == ErrorCode::kUnsupportedVersion;
    row.diagnostic = *diagnostic;
    return row;
  }
  const ticket::Ticket& ticket = *parsed;
  model::IndexedRow row;
  row.key = key;
  row.id = ticket.id;
  row.title = ticket.title;
  row.status = ticket.status;
  row.priority = ticket.priority;
  row.labels = ticket.labels;
  row.rank = ticket.rank;
  row.type = ticket.type;
  row.due = ticket.due;
  row.start = ticket.start;
  row.estimate = ticket.estimate;
  row.created_at = ticket.created_at;
  row.updated_at = ticket.updated_at;
  row.archived_at = ticket.archived_at;
  row.checked_count =
      static_cast<uint64_t>(std::count_if(ticket.checklist.begin(), ticket.checklist.end(),
                                          [](const ticket::ChecklistItem& item) { return item.checked; }));
  row.checklist_count = ticket.checklist.size();
  row.comment_count = static_cast<uint64_t>(std::count_if(
      ticket.activity.begin(), ticket.activity.end(),
      [](const ticket::ActivityEvent& event) { return event.kind.value() == ticket::EventKind::kComment; }));
  row.attachment_count = ticket.attachments.size();
  if (!ticket.activity.empty()) row.last_activity = attribution::ActivitySummary::of(ticket.activity.back());
  row.content_hash = content_hash;
  row.relative_path = relative_path;
  row.record_diagnostics = ticket.record_diagnostics;
  return row;
}

bool is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

size_t cut_at_character_boundary(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t cut = limit;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

// The folder key, and when parsed the title, the labels and the
// description, collapsed and lower-cased, cut to kSearchTextLimit bytes.
std::string search_text_of(const std::string& key, const ticket::Ticket* parsed) {
  std::string joined = key;
  if (parsed != nullptr) {
    const ticket::Ticket& ticket = *parsed;
    joined += ' ';
    joined += ticket.title;
    for (const std::string& label : ticket.labels) {
      joined += ' ';
      joined += label;
    }
    joined += ' ';
    joined += ticket.description;
  }
  std::string collapsed = collapse_whitespace(joined);
  collapsed.resize(cut_at_character_boundary(collapsed, kSearchTextLimit));
  return collapsed;
}

bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto inner_it = inner.begin();
  for (auto outer_it = outer.begin(); outer_it != outer.end(); ++outer_it, ++inner_it) {
    if (inner_it == inner.end() || *inner_it != *outer_it) return false;
  }
  return inner_it != inner.end();
}

}  // namespace

std::optional<std::string> directory_key(const std::filesystem::path& ticket_path) {
  const std::optional<std::filesystem::path> folder = parent_folder_of(ticket_path);
  if (!folder) return std::nullopt;
  const std::optional<std::string> name = last_component_of(*folder);
  if (!name) return std::nullopt;
  return folder_key(*name);
}

Result<TicketFile> read_ticket_file_owned_by(const std::filesystem::path& ticket_path,
                                             std::optional<std::string_view> project_key) {
  return read_ticket_file_owned_by(system_file_system(), ticket_path, project_key);
}

Result<TicketFile> read_ticket_file_owned_by(FileSystem& fs, const std::filesystem::path& ticket_path,
                                             std::optional<std::string_view> project_key) {
  std::string bytes;
  if (const std::error_code error = fs.read_file(ticket_path, &bytes)) {
    return AppError::io_reading("Reading ticket", ticket_path, error);
  }
  return ticket_file_from_bytes(ticket_path, std::move(bytes), project_key);
}

Result<TicketFile> read_ticket_file_to_build_on(const std::filesystem::path& ticket_path,
                                                std::optional<std::string_view> project_key) {
  return read_ticket_file_to_build_on(system_file_system(), ticket_path, project_key);
}

Result<TicketFile> read_ticket_file_to_build_on(FileSystem& fs, const std::filesystem::path& ticket_path,
                                                std::optional<std::string_view> project_key) {
  std::string bytes;
  if (const std::error_code error = read_still_file(fs, ticket_path, FinalLink::kRefuse, &bytes)) {
    AppError refusal = still_read_error("Reading ticket", ticket_path, error);
    if (error == being_written_code()) {
      if (const std::optional<std::string> key = directory_key(ticket_path)) refusal.with_context("ticketKey", *key);
    }
    return refusal;
  }
  return ticket_file_from_bytes(ticket_path, std::move(bytes), project_key);
}

Result<std::optional<TicketFile>> read_ticket_file_for_index(FileSystem& fs, const std::filesystem::path& ticket_path,
                                                             std::optional<std::string_view> project_key) {
  std::string bytes;
  const std::error_code error = fs.read_file(ticket_path, &bytes);
  if (!error) {
    TW_ASSIGN_OR_RETURN(TicketFile file, ticket_file_from_bytes(ticket_path, std::move(bytes), project_key));
    return std::optional<TicketFile>(std::move(file));
  }
  if (is_gone(error)) return std::optional<TicketFile>();
  TW_ASSIGN_OR_RETURN(TicketFile file, ticket_file_from_bytes(ticket_path, std::string(), project_key));
  file.document = unreadable_diagnostic(AppError::io_reading("Reading ticket", ticket_path, error));
  return std::optional<TicketFile>(std::move(file));
}

Diagnostic foreign_project_diagnostic(std::string_view project_key, std::string_view folder_key) {
  const std::string key(project_key);
  const std::string folder(folder_key);
  const size_t dash = folder_key.find('-');
  if (dash != std::string_view::npos && dash > 0) {
    const std::string prefix(folder_key.substr(0, dash));
    return Diagnostic::parse_failed(
        folder + " is a ticket of project " + prefix + ", and this project's key is " + key +
        ". The folder is shown as it is on disk and nothing in it has been changed. "
        "Move it back to the " +
        prefix + " project, or rename the folder and its key field to a " + key + "- key yourself.");
  }
  return Diagnostic::parse_failed(folder + " is not a ticket of project " + key + ". A ticket folder is named " + key +
                                  "-<number>, like " + key +
                                  "-1. The folder is shown as it is on disk and nothing in it has been changed.");
}

model::TicketRow TicketFile::row() const {
  return row_of(key, content_hash, relative_path, byte_length, parsed() != nullptr ? &parsed()->ticket : nullptr,
                document.ok() ? nullptr : &document.diagnostic());
}

std::string TicketFile::search_text() const {
  return search_text_of(key, parsed() != nullptr ? &parsed()->ticket : nullptr);
}

model::TicketRow TicketRowFile::row() const {
  return row_of(key, content_hash, relative_path_of(key), byte_length, ticket.ok() ? &ticket.value() : nullptr,
                ticket.ok() ? nullptr : &ticket.diagnostic());
}

std::string TicketRowFile::search_text() const { return search_text_of(key, ticket.ok() ? &ticket.value() : nullptr); }

namespace {

// collapse_whitespace of text that is all ASCII, where the white space is
// tab to carriage return and the space, and the Unicode lowercase mapping is
// A-Z to a-z: the same result without decoding each character and without
// the round trip through UTF-16. Most tickets are written in ASCII.
std::string collapse_ascii(std::string_view text) {
  // Written in place into room for the whole text: a run of white space
  // becomes at most one space, so the result is never longer.
  std::string collapsed(text.size(), '\0');
  char* const out = collapsed.data();
  size_t length = 0;
  bool pending_space = false;
  for (const char c : text) {
    if ((c >= '\t' && c <= '\r') || c == ' ') {
      pending_space = length != 0;
      continue;
    }
    if (pending_space) out[length++] = ' ';
    pending_space = false;
    out[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  collapsed.resize(length);
  return collapsed;
}

}  // namespace

std::string collapse_whitespace(std::string_view input) {
  if (std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return collapse_ascii(input);
  }
  // Callers pass UTF-8; anything else is read as its lossy decoding.
  const std::string decoded = support::is_valid_utf8(input) ? std::string() : support::to_utf8_lossy(input);
  const std::string_view text = decoded.empty() ? input : std::string_view(decoded);
  std::string collapsed;
  collapsed.reserve(text.size());
  bool pending_space = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const std::optional<char32_t> c = support::decode_at(text, pos);
    if (c && support::is_white_space(*c)) {
      pending_space = !collapsed.empty();
      continue;
    }
    if (pending_space) collapsed += ' ';
    pending_space = false;
    collapsed.append(text.substr(start, pos - start));
  }
  // Full Unicode lowercase mapping of the root locale: no language's own
  // rules, final sigma by context.
  const icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(collapsed.data(), static_cast<int32_t>(collapsed.size())));
  std::string lowered;
  icu::UnicodeString(unicode).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

Result<std::vector<std::filesystem::path>> scan_ticket_paths(const std::filesystem::path& root) {
  return scan_ticket_paths(system_file_system(), root);
}

AppError missing_tickets_folder_error(const std::filesystem::path& tickets) {
  return AppError(ErrorCode::kInvalidProject, "Project is missing .tarnwick/tickets", true)
      .with_context("path", display_path(tickets));
}

namespace {

// The refusal of a tickets folder that is missing, or there but cannot be
// looked at: that is not an empty project, or a rebuild would swap in an
// empty index.
Status check_tickets_folder(const std::filesystem::path& tickets) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(tickets, error);
  if (status.type() == std::filesystem::file_type::not_found || (!error && !std::filesystem::is_directory(status))) {
    return missing_tickets_folder_error(tickets);
  }
  if (error) return AppError::io(kListingTicketFolders, tickets, error);
  return ok_status();
}

}  // namespace

Result<std::vector<std::filesystem::path>> scan_ticket_paths(FileSystem& fs, const std::filesystem::path& root) {
  const std::filesystem::path tickets = tickets_folder_path(root);
  TW_RETURN_IF_ERROR(check_tickets_folder(tickets));
  std::vector<std::string> folders;
  if (const std::error_code error = fs.list_folders_holding(tickets, kTicketFileName, &folders)) {
    return AppError::io(kListingTicketFolders, tickets, error);
  }
  std::vector<std::filesystem::path> paths;
  // Every path shares the tickets folder and the file name, so ordering the
  // folder names by their bytes is ordering the paths; plain strings sort
  // far faster than paths.
  std::sort(folders.begin(), folders.end());
  paths.reserve(folders.size());
  for (const std::string& folder : folders) {
    std::string path = tickets.native();
    path += '/';
    path += folder;
    path += '/';
    path += kTicketFileName;
    paths.emplace_back(std::move(path));
  }
  return paths;
}

Result<TicketListing> TicketListing::open(FileSystem& fs, const std::filesystem::path& root) {
  std::filesystem::path tickets = tickets_folder_path(root);
  TW_RETURN_IF_ERROR(check_tickets_folder(tickets));
  int fd = -1;
  if (const std::error_code error = fs.open_folder(tickets, &fd)) {
    return AppError::io(kListingTicketFolders, tickets, error);
  }
  FolderHandle handle(fs, fd);
  std::vector<std::string> folders;
  if (const std::error_code error =
          fs.for_each_folder(tickets, [&](std::string_view name) { folders.emplace_back(name); })) {
    return AppError::io(kListingTicketFolders, tickets, error);
  }
  // In the order of scan_ticket_paths: the paths differ only in the folder.
  std::sort(folders.begin(), folders.end());
  return TicketListing(fs, std::move(tickets), std::move(handle), std::move(folders));
}

std::filesystem::path TicketListing::path(size_t i) const {
  std::string path = tickets_.native();
  path += '/';
  path += folders_[i];
  path += '/';
  path += kTicketFileName;
  return path;
}

Result<TicketListing::Read> TicketListing::read(size_t i, std::optional<std::string_view> project_key) const {
  std::optional<std::string> key = folder_key(folders_[i]);
  if (!key) return folder_name_error(path(i));
  // One buffer for the bytes and one for the name on each reading thread,
  // used again for every file it reads.
  thread_local std::string bytes;
  thread_local std::string relative;
  relative.assign(folders_[i]);
  relative += '/';
  relative += kTicketFileName;
  const std::error_code error = fs_->read_file_below(handle_.fd(), tickets_, relative, &bytes);
  Read read;
  if (!error) {
    read.file = build_row_file(*std::move(key), bytes, project_key);
  } else if (!is_gone(error) && is_ticket_file_entry(path(i))) {
    // Only a file the listing names can be unreadable; anything else that
    // failed to read (a link, a FIFO, a folder) is no ticket file.
    AppError read_error = AppError::io_reading("Reading ticket", path(i), error);
    read.file = TicketRowFile{*std::move(key), content_hash(""), unreadable_diagnostic(read_error), 0};
    read.read_error = std::move(read_error);
  }
  // A rare large file does not keep its room for the rest of the thread's life.
  if (bytes.capacity() > kKeptReadBuffer) std::string().swap(bytes);
  return read;
}

bool is_ticket_file_entry(const std::filesystem::path& ticket_path) {
  if (holds_nul(ticket_path)) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(ticket_path, error))) return false;
  return std::filesystem::is_directory(std::filesystem::symlink_status(ticket_path.parent_path(), error));
}

namespace {

// "Ticket {key} is not available: {system error}": what a ticket file that
// cannot be looked at gives, ticket_not_found when it is not there.
AppError unavailable_ticket(std::string_view key, const std::error_code& error) {
  const bool not_found = error == std::errc::no_such_file_or_directory;
  const bool os_error = error.category() == std::system_category() || error.category() == std::generic_category();
  return AppError(not_found ? ErrorCode::kTicketNotFound : ErrorCode::kIo,
                  "Ticket " + std::string(key) +
                      " is not available: " + (os_error ? error::system_error_text(error.value()) : error.message()),
                  true)
      .with_context("ticketKey", std::string(key));
}

constexpr std::string_view kEscapes = "Resolved ticket path escapes the selected project";

// What a ticket's file is when it is not a regular file, in a user's words.
std::string_view kind_in_place_of_a_file(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::fifo:
      return "a named pipe";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "a device";
    default:
      return "something else";
  }
}

}  // namespace

Result<std::filesystem::path> resolve_ticket_path(const std::filesystem::path& root, std::string_view key) {
  if (!valid_ticket_key(key)) return key_error(key);
  std::error_code error;
  const std::filesystem::path canonical_root = std::filesystem::canonical(root, error);
  if (error) return AppError::io("Canonicalizing project folder", root, error);
  const std::filesystem::path tickets = tickets_folder_path(canonical_root);
  const std::filesystem::path canonical_tickets = std::filesystem::canonical(tickets, error);
  if (error) return AppError::io("Canonicalizing tickets folder", tickets, error);
  const std::filesystem::path file = std::filesystem::canonical(canonical_tickets / key / kTicketFileName, error);
  if (error) return unavailable_ticket(key, error);
  return check_resolved_ticket_file(file, canonical_tickets, key);
}

Result<std::filesystem::path> check_resolved_ticket_file(const std::filesystem::path& file,
                                                         const std::filesystem::path& canonical_tickets,
                                                         std::string_view key) {
  const auto refused = [&](std::string message) {
    return AppError(ErrorCode::kPermissionDenied, std::move(message), false)
        .with_context("ticketKey", std::string(key));
  };
  const bool inside = lies_inside(file, canonical_tickets);
  // The folder may have been renamed since its path was made canonical (an
  // edit racing a renumber or a move): a file no longer there is a missing
  // ticket, which a retry may find, not a path leading out.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) return inside ? unavailable_ticket(key, error) : refused(std::string(kEscapes));
  // What is there in place of a file is named, wherever a link to it points
  // (a ticket.md linked to /dev/zero): that says what to mend.
  if (!std::filesystem::is_regular_file(status)) {
    const std::filesystem::path entry = canonical_tickets / key / kTicketFileName;
    const bool linked = std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error));
    return refused(std::string(kTicketFileName) + " of " + std::string(key) + " is " + (linked ? "a link to " : "") +
                   std::string(kind_in_place_of_a_file(status.type())) + ", not a file");
  }
  if (!inside) return refused(std::string(kEscapes));
  return file;
}

AppError conflict_error(const TicketFile& file, std::string_view expected_hash) {
  AppError error(ErrorCode::kConflict, file.key + " changed on disk. Your version was not written over it.", true);
  error.with_context("ticketKey", file.key)
      .with_context("expectedHash", std::string(expected_hash))
      .with_context("actualHash", file.content_hash);
  if (const ticket::TicketDocument* parsed_document = file.parsed()) {
    const ticket::Ticket& ticket = parsed_document->ticket;
    error.with_context("actualUpdatedAt", ticket.updated_at);
    if (!ticket.activity.empty()) {
      const ticket::ActivityEvent& last = ticket.activity.back();
      error.with_context("conflictingAt", last.occurred_at)
          .with_context("conflictingActorType", std::string(last.actor.type.word()));
      if (last.actor.name) {
        error.with_context("conflictingActorName", *last.actor.name);
      } else if (last.actor.id) {
        error.with_context("conflictingActorName", *last.actor.id);
      }
    }
  }
  return error;
}

}  // namespace tarnwick::core::storage
