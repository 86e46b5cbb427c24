#include "core/ticket/document.h"

#include <algorithm>

#include "core/ticket/front_matter.h"
#include "core/ticket/records.h"
#include "support/each_line.h"
#include "support/time.h"
#include "support/trim_quickly.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {
namespace {

constexpr std::string_view kCrlfMessage =
    "ticket.md uses CRLF line endings; Tarnwick v0 reads LF files. Convert the line endings and the ticket parses "
    "again.";
constexpr std::string_view kNoOpeningMessage = "ticket.md must begin with a --- frontmatter delimiter";
constexpr std::string_view kNoClosingMessage =
    "ticket.md frontmatter has no closing --- delimiter. A file caught mid-write looks like this, so Tarnwick leaves "
    "it alone.";

// A time that does not read counts as the epoch.
support::Instant instant_of(std::string_view text) {
  std::optional<support::DateTime> time = support::parse_rfc3339(text);
  return time ? time->instant() : support::Instant{};
}

std::optional<uint32_t> plus_one(std::optional<uint32_t> line) {
  if (line) return *line + 1;
  return std::nullopt;
}

}  // namespace

namespace {

// The reading of a ticket.md that parse and parse_ticket share. With a
// document, its parts are kept there and its ticket is `ticket`; without
// one, nothing the ticket does not hold is made (the front matter is only
// checked, the body's chunks are dropped once read), and a refusal names no
// line: parse_ticket asks parse for the Diagnostic then.
std::optional<Diagnostic> read_ticket(std::string_view text, std::string_view directory_key, Ticket& ticket,
                                      TicketDocument* document) {
  if (text.find("\r\n") != std::string_view::npos) return Diagnostic::parse_failed(std::string(kCrlfMessage));
  if (!text.starts_with(kOpeningDelimiter)) return Diagnostic::parse_failed(std::string(kNoOpeningMessage), 1);

  // The closing delimiter: the first line after the opening one that is
  // "---" once trimmed. Lines of the rest count from 1; file lines from 2.
  std::string_view rest = text.substr(kOpeningDelimiter.size());
  size_t closing = 0;
  size_t front_matter_size = 0;
  std::optional<std::string_view> closing_found;
  support::for_each_line(rest, [&](std::string_view line) {
    if (support::trim_quickly(line) == "---") {
      closing_found = line;
      return false;
    }
    ++closing;
    front_matter_size += line.size();
    return true;
  });
  if (!closing_found) return Diagnostic::parse_failed(std::string(kNoClosingMessage));
  std::string_view front_matter_text = rest.substr(0, front_matter_size);
  std::string_view closing_line = *closing_found;
  std::string_view body = rest.substr(front_matter_size + closing_line.size());
  // File line of the closing delimiter is its number in the rest (closing + 1) plus 1.
  const uint32_t body_line = static_cast<uint32_t>(closing) + 3;

  error::Checked<FrontmatterFields> fields = Diagnostic::parse_failed(std::string());
  if (document != nullptr) {
    auto mapping = yaml::Mapping::parse(front_matter_text);
    if (!mapping.ok()) {
      Diagnostic diagnostic = std::move(mapping).diagnostic();
      diagnostic.line = plus_one(diagnostic.line);
      return diagnostic;
    }
    document->front_matter = std::move(*mapping);
    fields = read_front_matter(front_matter_text);
  } else if (std::optional<FrontmatterFields> plain = read_plain_front_matter(front_matter_text)) {
    // Front matter in the plain block shape passes the mapping's checks.
    fields = *std::move(plain);
  } else {
    if (std::optional<Diagnostic> refused = yaml::Mapping::check(front_matter_text)) return refused;
    fields = read_front_matter(front_matter_text);
  }
  if (!fields.ok()) {
    const Diagnostic& reader = fields.diagnostic();
    return Diagnostic::parse_failed("Ticket frontmatter is invalid: " + reader.message, plus_one(reader.line));
  }
  KeyLine line_of = [document](std::string_view key) -> std::optional<uint32_t> {
    if (document == nullptr) return std::nullopt;
    return plus_one(document->front_matter.line_of(key));
  };
  if (error::Checked<void> checked = check_front_matter(std::move(*fields), directory_key, line_of, ticket);
      !checked.ok()) {
    return std::move(checked).diagnostic();
  }

  SplitBody split = split_chunks(body, body_line);
  ticket.record_diagnostics = std::move(split.diagnostics);
  ticket.description = description_of(split.chunks);
  for (const Chunk& chunk : split.chunks) {
    if (chunk.kind == ChunkKind::kChecklist) collect_checklist(chunk, ticket.checklist);
  }
  for (const Chunk& chunk : split.chunks) collect_records(chunk, ticket);
  sort_activity(ticket.activity);
  if (document == nullptr) return std::nullopt;

  // The latest event is the last one in activity order.
  ticket.history_incomplete =
      ticket.activity.empty() || instant_of(ticket.updated_at) > instant_of(ticket.activity.back().occurred_at);

  for (const auto& block : document->front_matter.blocks()) {
    if (block.key && !is_known_front_matter_key(*block.key)) ticket.unknown_keys.push_back(*block.key);
  }

  document->closing_delimiter = std::string(closing_line);
  document->chunks = std::move(split.chunks);
  document->unclosed_record = split.unclosed_record;
  document->unclosed_fence = std::move(split.unclosed_fence);
  return std::nullopt;
}

}  // namespace

error::Checked<TicketDocument> TicketDocument::parse(std::string_view text, std::string_view directory_key) {
  TicketDocument document;
  if (std::optional<Diagnostic> refused = read_ticket(text, directory_key, document.ticket, &document)) {
    return *std::move(refused);
  }
  return document;
}

error::Checked<Ticket> TicketDocument::parse_ticket(std::string_view text, std::string_view directory_key) {
  Ticket ticket;
  if (read_ticket(text, directory_key, ticket, nullptr)) return parse(text, directory_key).diagnostic();
  return ticket;
}

}  // namespace tarnwick::core::ticket
