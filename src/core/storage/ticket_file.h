// Ticket files as the store reads them: one ticket.md with the hash of its
// bytes, its text and its parsed document (or why it is not one), the row and
// search text the index keeps of it, the listing of a project's ticket files,
// the safe way from a ticket key to its file, and the conflict error that
// says who changed a file a writer expected to be unchanged.
//
// A file that does not read as a ticket is never an error of the listing: it
// becomes a degraded row with its Diagnostic, and only a write to it is
// refused. Nothing here writes, locks or keeps state; any thread may call it.
#ifndef TARNWICK_CORE_STORAGE_TICKET_FILE_H_
#define TARNWICK_CORE_STORAGE_TICKET_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/error/error.h"
#include "core/error/result.h"
#include "core/model/ticket_row.h"
#include "core/storage/file_system.h"
#include "core/ticket/document.h"

namespace tarnwick::core::storage {

// The search text of a ticket holds at most this many bytes, so the index
// stays small whatever the size of a file.
inline constexpr size_t kSearchTextLimit = 4096;

struct TicketFile {
  std::string key;             // the name of the folder holding the file
  std::filesystem::path path;  // as the caller gave it
  // ".tarnwick/tickets/<key>/ticket.md", whatever the file's own name.
  std::string relative_path;
  std::string content_hash;  // of the bytes read
  // The bytes, or their lossy decoding when they are not UTF-8 or the file
  // belongs to another project.
  std::string text;
  error::Checked<ticket::TicketDocument> document;
  uint64_t byte_length = 0;

  // The parsed document, or null when the file did not parse.
  const ticket::TicketDocument* parsed() const { return document.ok() ? &document.value() : nullptr; }

  // An IndexedRow when the file parsed, else a DegradedRow (read-only only
  // for a ticket of a newer format; no last known status).
  model::TicketRow row() const;
  // The folder key, and when parsed the title, the labels and the
  // description, collapsed and lower-cased, cut to kSearchTextLimit bytes at a
  // character boundary.
  std::string search_text() const;
};

// A ticket file read for its row alone, as the listing and the index read
// every file of a project: the bytes are looked at where they were read and
// not kept, and the ticket is read without its document
// (TicketDocument::parse_ticket). Its row and search text are those a
// TicketFile of the same bytes gives.
struct TicketRowFile {
  std::string key;  // the name of the folder holding the file
  std::string content_hash;
  error::Checked<ticket::Ticket> ticket;
  uint64_t byte_length = 0;

  model::TicketRow row() const;
  std::string search_text() const;
};

// The ticket files of a project for reading each one for its row: the
// folders of its tickets folder, sorted by name, with a handle of that
// folder they are read through. Each file costs one open, one look at what
// was opened, its reads and a close; nothing below the folder is looked at
// beforehand, so a folder that holds no ticket file is found out by its read.
// Any thread may read from one listing at once.
class TicketListing {
 public:
  // Fails as scan_ticket_paths: invalid_project when the tickets folder is
  // missing, the io error of "Listing ticket directories" when it cannot be
  // listed.
  static Result<TicketListing> open(FileSystem& fs, const std::filesystem::path& root);

  // The number of folders listed; not every one holds a ticket file.
  size_t size() const { return folders_.size(); }
  // The path of folder i's ticket.md, as scan_ticket_paths gives it.
  std::filesystem::path path(size_t i) const;

  // What reading folder i gave.
  struct Read {
    // None when the folder holds no ticket file scan_ticket_paths would list
    // (no ticket.md, a link, anything but a regular file) or it is gone.
    std::optional<TicketRowFile> file;
    // For a file that is there but cannot be read: the io error of "Reading
    // ticket", and `file` the row of an unreadable ticket as
    // read_ticket_file_for_index gives it.
    std::optional<AppError> read_error;
  };
  // Reads folder i's ticket.md for its row, as a ticket of `project_key`
  // when one is given (read_ticket_file_owned_by). Fails only for a folder
  // name that is not UTF-8.
  Result<Read> read(size_t i, std::optional<std::string_view> project_key) const;

 private:
  TicketListing(FileSystem& fs, std::filesystem::path tickets, FolderHandle handle, std::vector<std::string> folders)
      : fs_(&fs), tickets_(std::move(tickets)), handle_(std::move(handle)), folders_(std::move(folders)) {}

  FileSystem* fs_;
  std::filesystem::path tickets_;
  FolderHandle handle_;
  std::vector<std::string> folders_;
};

// The name of the folder that holds `ticket_path`, when there is one and it
// is UTF-8.
std::optional<std::string> directory_key(const std::filesystem::path& ticket_path);

// Reads one ticket.md whole. With a project key, a file in a folder of
// another project is not parsed: its document is foreign_project_diagnostic.
// Fails only when the file cannot be read (the io error of "Reading ticket")
// or its folder name is not UTF-8; every other problem is in the document.
Result<TicketFile> read_ticket_file_owned_by(const std::filesystem::path& ticket_path,
                                             std::optional<std::string_view> project_key);
Result<TicketFile> read_ticket_file_owned_by(FileSystem& fs, const std::filesystem::path& ticket_path,
                                             std::optional<std::string_view> project_key);

// The TicketFile of `bytes` read from `ticket_path`: what
// read_ticket_file_owned_by makes of the bytes it read.
Result<TicketFile> ticket_file_from_bytes(const std::filesystem::path& ticket_path, std::string bytes,
                                          std::optional<std::string_view> project_key);

// read_ticket_file_owned_by for a read that a write builds on (an edit, an
// attachment, a renumbering, the hash an editor starts from): the file is
// read once it holds still (still_file.h), so one that an editor is still
// saving in place is waited out, or refused when it is still being written
// after a moment: "ticket.md was being written; try again" (conflict,
// recoverable, context path and ticketKey).
Result<TicketFile> read_ticket_file_to_build_on(FileSystem& fs, const std::filesystem::path& ticket_path,
                                                std::optional<std::string_view> project_key);
Result<TicketFile> read_ticket_file_to_build_on(const std::filesystem::path& ticket_path,
                                                std::optional<std::string_view> project_key);

// The reading the ticket index does for one listed path. A file that is gone
// (it, or its folder, no longer exists) gives none. A file that is there but
// cannot be read (permission, I/O error) is not dropped: it gives a TicketFile
// with no bytes whose document is a Diagnostic carrying the read error's code
// and message, so the index shows it as an unreadable ticket. Fails only for
// a folder name that is not UTF-8.
Result<std::optional<TicketFile>> read_ticket_file_for_index(FileSystem& fs, const std::filesystem::path& ticket_path,
                                                             std::optional<std::string_view> project_key);

// Why a folder of another project (or no project) is not read as a ticket of
// this one.
Diagnostic foreign_project_diagnostic(std::string_view project_key, std::string_view folder_key);

// Runs of Unicode white space become single spaces, none at either end, and
// the text is lower-cased by the Unicode lowercase mapping. The index passes
// search queries through it too.
std::string collapse_whitespace(std::string_view text);

// The ticket files of the project at `root`: every regular file named
// ticket.md directly inside a folder of .tarnwick/tickets, sorted by path.
// Symbolic links are not followed below the tickets folder, and entries that
// cannot be read are skipped. Fails (invalid_project) when the tickets folder
// is missing, and with the io error of "Listing ticket directories" when it
// is there but cannot be listed.
Result<std::vector<std::filesystem::path>> scan_ticket_paths(const std::filesystem::path& root);
Result<std::vector<std::filesystem::path>> scan_ticket_paths(FileSystem& fs, const std::filesystem::path& root);

// The refusal of a project without its tickets folder, `tickets` being that
// folder's path: "Project is missing .tarnwick/tickets", invalid_project.
AppError missing_tickets_folder_error(const std::filesystem::path& tickets);

// Whether `ticket_path` is an entry scan_ticket_paths lists: a regular file
// whose folder is a real folder, neither of them a symbolic link. Only the
// entries themselves are looked at; nothing is opened or followed, so a
// FIFO, a device or a link (to anything, inside the project or out of it) is
// never taken for a ticket file.
bool is_ticket_file_entry(const std::filesystem::path& ticket_path);

// The canonical path of the ticket file of `key` in the project at `root`.
// Refuses a key outside the key grammar before touching the disk, and any
// path that, once canonical, leaves the tickets folder (a folder or file
// that is a link to elsewhere) or is not a regular file.
Result<std::filesystem::path> resolve_ticket_path(const std::filesystem::path& root, std::string_view key);
// The last step of resolve_ticket_path, given the canonical `file` of `key`:
// something other than a regular file is refused by what it is ("ticket.md
// of TW-1 is a named pipe, not a file", "... is a link to a device, not a
// file"), a regular file outside `canonical_tickets` as leading out of the
// project (both permission_denied, not recoverable); a file gone since it
// was made canonical (its folder renamed meanwhile) is "Ticket {key} is not
// available: ..." (ticket_not_found, recoverable).
Result<std::filesystem::path> check_resolved_ticket_file(const std::filesystem::path& file,
                                                         const std::filesystem::path& canonical_tickets,
                                                         std::string_view key);

// The refusal of a write whose ticket changed on disk since it was read:
// context ticketKey, expectedHash, actualHash and, as far as the file says,
// actualUpdatedAt and the last activity's conflictingAt,
// conflictingActorType and conflictingActorName.
AppError conflict_error(const TicketFile& file, std::string_view expected_hash);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_TICKET_FILE_H_
