// The front matter of a ticket file: its typed fields, how they are read
// from the YAML between the delimiters, and the checks that make them a
// ticket's fields.
//
// Keys are matched exactly. Keys this build does not know are accepted and
// left in the file untouched; the document lists them as unknown keys. Pure
// text functions; any thread.
#ifndef TARNWICK_CORE_TICKET_FRONT_MATTER_H_
#define TARNWICK_CORE_TICKET_FRONT_MATTER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/ticket/ticket.h"
#include "core/yaml/reader.h"

namespace tarnwick::core::ticket {

// The format tag this build reads and writes.
inline constexpr std::string_view kTicketFormat = "tarnwick.ticket/v1";
// Every version of the ticket format begins so; a later one is shown
// read-only instead of being migrated.
inline constexpr std::string_view kTicketFormatFamily = "tarnwick.ticket/v";

// The 16 keys this build reads, in declaration order.
inline constexpr std::array<std::string_view, 16> kKnownFrontMatterKeys = {
    "format", "id",   "key", "title", "status",   "priority",   "assignee",   "labels",
    "rank",   "type", "due", "start", "estimate", "created_at", "updated_at", "archived_at"};
bool is_known_front_matter_key(std::string_view key);

// The front matter as read, before its values are checked.
struct FrontmatterFields {
  std::string format;
  std::string id;
  std::string key;
  std::string title;
  std::string status;
  std::string priority;
  std::optional<std::string> assignee;  // null or empty: absent
  std::vector<std::string> labels;      // absent or empty value: no labels
  std::optional<std::string> rank;      // null or empty: absent
  std::optional<std::string> type;      // any scalar as text; null, a sequence or a mapping: absent
  std::optional<std::string> due;
  std::optional<std::string> start;
  std::optional<std::string> estimate;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> archived_at;  // null: absent
};

// A property value as text: a string as it is, a number as the YAML reader
// writes it ("5", "5.0", ".inf"), a boolean as "true"/"false"; absent for
// null, a sequence, a mapping or a tagged value.
error::Checked<std::optional<std::string>> scalar_text(const yaml::Node& value);

// Reads the front matter text (the lines between the delimiters) into its
// fields. The refusal is the YAML reader's own Diagnostic ("missing field
// `id`", "duplicate field `title`", "invalid type: ..., expected struct
// FrontmatterFields"), its line counted from the front matter's first line.
error::Checked<FrontmatterFields> read_front_matter(std::string_view text);
// What read_front_matter gives when the text is in the plain block shape
// (yaml/plain_block.h) with every value of its field's type, else nothing.
// A text it takes also passes yaml::Mapping::check: its lines are key lines
// of simple words, and lines indented below them.
std::optional<FrontmatterFields> read_plain_front_matter(std::string_view text);

// The file line of a top-level front-matter key, or nothing.
using KeyLine = std::function<std::optional<uint32_t>(std::string_view key)>;

// Checks the fields in the order a ticket file is judged: format tag, key
// against the folder it was read from, id, title, status, priority, times,
// labels. On success the ticket gets its front-matter fields, moved out of
// `fields` (id and title as written); the first failure is the result, with
// the line of its key.
error::Checked<void> check_front_matter(FrontmatterFields&& fields, std::string_view directory_key,
                                        const KeyLine& line_of, Ticket& ticket);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_FRONT_MATTER_H_
