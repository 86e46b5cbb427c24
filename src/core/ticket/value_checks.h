// Record ids and the small checks on values that the ticket parser, the edit
// model and the project's property rules share. Pure functions of their
// arguments, apart from mint_id's random source.
#ifndef TARNWICK_CORE_TICKET_VALUE_CHECKS_H_
#define TARNWICK_CORE_TICKET_VALUE_CHECKS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::ticket {

// Record id prefixes.
inline constexpr std::string_view kChecklistItemIdPrefix = "ck";
inline constexpr std::string_view kEventIdPrefix = "evt";
inline constexpr std::string_view kReferenceIdPrefix = "ref";
inline constexpr std::string_view kAttachmentIdPrefix = "att";

// A source of version-4 UUIDs as 32 lowercase hexadecimal digits.
using SimpleUuidSource = std::function<std::string()>;

// "{prefix}_{8 hex digits}": the first 8 digits of a fresh random UUID.
// Ids are not checked for uniqueness.
std::string mint_id(std::string_view prefix);
// The same with the UUIDs drawn from `source`, for tests that need fixed ids.
std::string mint_id(std::string_view prefix, const SimpleUuidSource& source);

// Trims the value (Unicode White_Space) and checks it for the property:
// due and start must be real calendar dates "YYYY-MM-DD"; type and estimate
// a single line of 1 to 60 characters without control characters. Returns
// the trimmed value, or a parse_failed Diagnostic without line.
error::Checked<std::string> validate_property(Property property, std::string_view value);

// The value exactly as given must be an RFC 3339 date-time with a zero UTC
// offset. Fails with "{name} must be a UTC RFC 3339 timestamp such as
// 2026-07-29T00:00:00Z; found {value}".
error::Checked<void> validate_timestamp(std::string_view name, std::string_view value);
// The same test without building the message.
bool is_utc_timestamp(std::string_view value);

// The value trimmed at both ends, or "{name} must not be empty".
error::Checked<std::string> require_non_empty(std::string_view name, std::string_view value);

// The items with ", " between neighbours, for messages.
std::string joined(const std::vector<std::string>& items);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_VALUE_CHECKS_H_
