// What a ticket's detail view says about a stray file: a file in the
// ticket's attachments folder that no attachment record names.
//
// No state; runs on the caller's thread.
#ifndef TARNWICK_CORE_ATTACHMENTS_ORPHAN_H_
#define TARNWICK_CORE_ATTACHMENTS_ORPHAN_H_

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/model/ticket_detail.h"

namespace tarnwick::core::attachments {

// A stray file is judged on this many leading bytes only.
inline constexpr size_t kStrayJudgingWindow = 65'536;

// Describes the file that `relative_path` names. Never fails: a file that
// cannot be checked or opened (gone, a link, a pipe, unreadable) is listed
// with size 0 and no media type.
model::OrphanAttachment describe_orphan(const std::filesystem::path& ticket_file, std::string_view relative_path);

// The length of an incomplete UTF-8 character at the end of `bytes` (a lead
// byte and fewer continuation bytes than it needs, all of them valid so
// far); 0 when the bytes end on a character boundary or in an invalid
// sequence.
size_t incomplete_utf8_tail(std::string_view bytes);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_ORPHAN_H_
