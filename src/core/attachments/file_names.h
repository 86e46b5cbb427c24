// The names of attached files: the name shown for a file, the name its bytes
// are stored under, and whether the operating system may be asked to open a
// file with a given name.
//
// Pure functions apart from `openable`, which only decides on the name; no
// I/O, no state.
#ifndef TARNWICK_CORE_ATTACHMENTS_FILE_NAMES_H_
#define TARNWICK_CORE_ATTACHMENTS_FILE_NAMES_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "core/ticket/ticket.h"

namespace tarnwick::core::attachments {

// A stored name's stem (before its extension) is at most this many bytes.
inline constexpr size_t kMaxStoredStemBytes = 80;

// The last component of a name given with folders (either slash), without
// control characters and surrounding white space; "file" when nothing is
// left. Bytes that are not UTF-8 become U+FFFD.
std::string display_name(std::string_view name);

// The file name new bytes are stored under: the display name in lower-case
// ASCII letters, digits, "_", "." and "-", runs of anything else folded into
// one "-", never starting or ending with "-" or ".", its stem cut to 80 bytes;
// "file" when nothing usable is left.
//   "Screen Shot 2024-05-01 at 10.00.00.PNG" -> "screen-shot-2024-05-01-at-10.00.00.png"
std::string sanitized_name(std::string_view name);

// The Markdown link to an attachment from its ticket's file, offered for a
// newly stored file: [name](./attachments/stored-name.png), escaped.
std::string markdown_link(const ticket::Attachment& attachment);

// Whether the name's extension (after its last ".", any case) is one of the
// image, video and text kinds that open in a viewer rather than run.
bool opens_by_name(std::string_view name);

// The path when `name_to_check` opens by name; otherwise an
// unsupported_media_type refusal that shows `name_to_show`, context file.
Result<std::filesystem::path> openable(const std::filesystem::path& path, std::string_view name_to_check,
                                       std::string_view name_to_show);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_FILE_NAMES_H_
