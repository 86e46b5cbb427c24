/*
 * Turns a ticket file and a record path into a checked path on disk, or into an error value that
 * says why not. A file lookup judges the text of the path first, then resolves the folder, and
 * only then looks at the file itself, so a malformed path is refused without touching the disk.
 * Nothing is written unless the caller asks for the folder to be created.
 */
#include "core/attachments/attachment_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "support/utf8.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;

// One plain file name: no folder part, no way up, nothing invisible. Bytes
// that are not UTF-8 are left to the file system, which takes any byte but
// "/" and NUL (and NUL is refused as a control character).
bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t pos = 0;
  while (pos < name.size()) {
    const char byte = name[pos];
    // Tested before decoding: both separators are ASCII and never occur inside a longer UTF-8
    // sequence. The backslash is refused too, though POSIX allows it in a name.
    if (byte == '/' || byte == '\\') return false;
    // The loop relies on decode_at to move pos past a character it decodes; after a failed decode
    // it steps one byte itself, so it still ends.
    const std::optional<char32_t> c = support::decode_at(name, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (support::is_control(*c)) return false;
  }
  return true;
}

AppError outside_the_ticket() {
  return AppError(ErrorCode::kPermissionDenied, "This ticket's attachments folder leads outside the ticket", false);
}

}  // namespace

Result<fs::path> attachments_folder(const fs::path& ticket_file, bool create) {
  const fs::path ticket_folder = ticket_file.parent_path();
  // A bare "ticket.md" has an empty parent, and going on would look for the folder in the working
  // directory.
  if (ticket_folder.empty()) return AppError(ErrorCode::kPermissionDenied, "This ticket has no folder", false);
  const fs::path folder = ticket_folder / kAttachmentsFolder;

  std::error_code error;
  if (create) {
    fs::create_directories(folder, error);
    if (error) return AppError::io("Creating the attachments folder", folder, error);
  }
  const fs::path canonical = fs::canonical(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) {
      return AppError::not_found("This ticket has no " + std::string(kAttachmentsFolder) + " folder");
    }
    return AppError::io("Reading the attachments folder", folder, error);
  }
  // Both sides of the comparison are canonical, so a link higher up, above the ticket folder, does
  // not count as leading outside.
  const fs::path canonical_ticket_folder = fs::canonical(ticket_folder, error);
  if (error) return AppError::io("Reading the ticket folder", ticket_folder, error);

  // canonical() resolved every link, so a folder that is a link to
  // elsewhere ends up with another parent here.
  if (canonical.parent_path() != canonical_ticket_folder || !fs::is_directory(canonical, error)) {
    return outside_the_ticket();
  }
  return canonical;
}

Result<fs::path> existing_attachment(const fs::path& ticket_file, std::string_view relative_path) {
  const std::string prefix = std::string(kAttachmentsFolder) + "/";
  // The order matters: substr(prefix.size()) throws when the path is shorter than the 12
  // characters of "attachments/", as "photo.png" with 9 is, and the failed prefix test keeps it
  // from running.
  const bool well_formed =
      relative_path.substr(0, prefix.size()) == prefix && is_plain_name(relative_path.substr(prefix.size()));
  if (!well_formed) {
    return AppError(ErrorCode::kPermissionDenied,
                    std::string(relative_path) + " is not a file directly inside this ticket's " +
                        std::string(kAttachmentsFolder) + " folder",
                    false);
  }
  TW_ASSIGN_OR_RETURN(const fs::path folder, attachments_folder(ticket_file, /*create=*/false));
  const fs::path path = folder / relative_path.substr(prefix.size());

  struct stat info {};
  // lstat describes a link itself, not its target, so a link is refused below even when it points
  // to a regular file.
  if (::lstat(path.c_str(), &info) != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int number = errno;
    if (number == ENOENT) {
      return AppError::not_found(std::string(relative_path) + " is no longer in this ticket's " +
                                 std::string(kAttachmentsFolder) + " folder");
    }
    return AppError::io_errno("Reading an attachment", path, number);
  }
  if (!S_ISREG(info.st_mode)) {
    return AppError(ErrorCode::kPermissionDenied,
                    std::string(relative_path) + " is a link or a folder, not a file this ticket holds", false);
  }
  return path;
}

}  // namespace tarnwick::core::attachments
