// Handing attachments and referenced files to the operating system: which
// file may be opened with its default application or shown in the file
// manager, and the hand-off itself through a narrow interface (the platform
// layer implements it; tests record the calls).
//
// Only a registered attachment of a ticket is opened, and only when its
// stored name has an extension of a kind that opens in a viewer rather than
// runs; a reference is opened or shown where its path resolves now (links
// followed), and only when that is still a regular file.
//
// No state and no lock; runs on the caller's thread. The hand-off is called
// on that thread too.
#ifndef TARNWICK_CORE_ATTACHMENTS_OPEN_H_
#define TARNWICK_CORE_ATTACHMENTS_OPEN_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error/result.h"

namespace tarnwick::core::attachments {

// The operating system's side: open a file with its default application,
// select a file in the file manager. Implementations report their own
// failures as AppError and never throw.
class SystemHandOff {
 public:
  virtual ~SystemHandOff() = default;
  virtual Status open_file(const std::filesystem::path& path) = 0;
  virtual Status reveal_file(const std::filesystem::path& path) = 0;
};

// The file of the attachment record `relative_path` ("attachments/<name>") of
// ticket `ticket_key`, when the record is registered and its stored name may
// be opened (the refusal shows the record's display name, context file the
// stored name).
Result<std::filesystem::path> attachment_to_open(const std::filesystem::path& root,
                                                 std::optional<std::string_view> project_key,
                                                 std::string_view ticket_key, std::string_view relative_path);

// The canonical path of the file that reference `reference_id` of ticket
// `ticket_key` names: not_found when the ticket has no such reference (or
// does not parse) and when the target is gone or is no regular file.
Result<std::filesystem::path> reference_file(const std::filesystem::path& root,
                                             std::optional<std::string_view> project_key, std::string_view ticket_key,
                                             std::string_view reference_id);

// reference_file, when its last component may be opened (a name that is not
// UTF-8 never may).
Result<std::filesystem::path> reference_to_open(const std::filesystem::path& root,
                                                std::optional<std::string_view> project_key,
                                                std::string_view ticket_key, std::string_view reference_id);

// The hand-offs: each checks as above and only then calls `hand_off`.
Status open_attachment(SystemHandOff& hand_off, const std::filesystem::path& root,
                       std::optional<std::string_view> project_key, std::string_view ticket_key,
                       std::string_view relative_path);
Status open_reference(SystemHandOff& hand_off, const std::filesystem::path& root,
                      std::optional<std::string_view> project_key, std::string_view ticket_key,
                      std::string_view reference_id);
Status reveal_reference(SystemHandOff& hand_off, const std::filesystem::path& root,
                        std::optional<std::string_view> project_key, std::string_view ticket_key,
                        std::string_view reference_id);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_OPEN_H_
