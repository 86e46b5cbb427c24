// Reading one ticket's full detail for the ticket panel and the command
// line: the file as read (hash, length, text cut to a bounded size), the
// parsed ticket or why it did not parse, and what the ticket's folder says
// about its records: attachments whose file is gone, stray files no record
// names, references whose target is gone or lies outside the project, and
// attachments the operating system is not asked to open.
//
// The file is read under the shared lock of its folder (TicketReadLock), so
// its hash is never that of a losing writer's bytes of a moment, and once it
// holds still (read_ticket_file_to_build_on), so it is never that of a save
// in place read half-way. Nothing
// here writes or keeps state; any thread may call it.
#ifndef TARNWICK_CORE_TICKET_STORE_TICKET_DETAIL_H_
#define TARNWICK_CORE_TICKET_STORE_TICKET_DETAIL_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error/result.h"
#include "core/model/ticket_detail.h"
#include "core/storage/ticket_file.h"

namespace tarnwick::core::ticket_store {

// The raw text of a detail holds at most this many bytes (256 KiB), so the
// answers to the front end stay small whatever the size of a file.
inline constexpr size_t kDetailRawLimit = 262'144;

// The detail of ticket `key` in the project at `root`, read as a ticket of
// `project_key` when one is given. Fails only when the ticket cannot be
// resolved or read; a ticket that does not parse is a detail with its
// diagnostic and empty lists.
Result<model::TicketDetail> read_ticket_detail(const std::filesystem::path& root,
                                               std::optional<std::string_view> project_key, std::string_view key);

// The detail of a ticket file already in hand (`file`, read from or just
// written to `ticket_file`), as read_ticket_detail builds it; the ticket's
// folder is looked at for its records.
model::TicketDetail ticket_detail_of(const std::filesystem::path& root, const std::filesystem::path& ticket_file,
                                     const storage::TicketFile& file);

}  // namespace tarnwick::core::ticket_store

#endif  // TARNWICK_CORE_TICKET_STORE_TICKET_DETAIL_H_
