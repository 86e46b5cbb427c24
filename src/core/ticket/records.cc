// The bounded record form shared by activity, reference and attachment
// records: reading a section's records, reading their headers, the actor
// block, locating a record by its id, and the per-section dispatch.
#include "core/ticket/records.h"

#include <algorithm>
#include <utility>

#include "core/ticket/value_checks.h"
#include "core/yaml/plain_block.h"
#include "core/yaml/reader.h"
#include "core/yaml/scalar.h"
#include "core/yaml/subset.h"
#include "support/each_line.h"
#include "support/trim_quickly.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {
// Each kind of record has its own list in the ticket, but faults from all of them go into the one
// record_diagnostics. The section's line is passed along so that a fault can be reported by its
// line in the file.
void collect_records(const Chunk& section, Ticket& ticket) {
  switch (section.kind) {
    case ChunkKind::kActivity:
      collect_activity(section.text, section.line, ticket.activity, ticket.record_diagnostics);
      break;
    case ChunkKind::kReferences:
      collect_references(section.text, section.line, ticket.references, ticket.record_diagnostics);
      break;
    case ChunkKind::kAttachments:
      collect_attachments(section.text, section.line, ticket.attachments, ticket.record_diagnostics);
      break;
    // These kinds are spelled out instead of using default, so a compiler that checks switches
    // over enums can point here when a kind is added.
    case ChunkKind::kDescription:
    case ChunkKind::kChecklist:
      break;
  }
}

// Reads the records in one pass and returns them in text order. An opening marker only has to
// start its line, while the terminator and the closing marker must be the whole trimmed line.
// Inside a record just the next expected marker is looked for; other lines count as its content.
// An unfinished record is not returned but reported at its opening line, and the records completed
// before it are still returned.
std::vector<RawRecord> collect_raw_records(std::string_view text, uint32_t first_line, const RecordMarkers& markers,
                                           std::vector<Diagnostic>& diagnostics) {
  enum class State { kOutside, kHeader, kBody };
  std::vector<RawRecord> records;
  State state = State::kOutside;
  uint32_t marker_line = 0;
  // A record's header lines and body lines each stand together in the
  // text: they are taken as two spans once the record is complete.
  size_t header_begin = 0;
  size_t header_end = 0;
  size_t body_begin = 0;
  uint32_t line_number = first_line;
  support::for_each_line(text, [&](std::string_view line) {
    const std::string_view trimmed = support::trim_quickly(line);
    // Offsets come from pointer distance, so the lines must be views into text itself; a copied
    // line would give a meaningless offset.
    const size_t line_begin = static_cast<size_t>(line.data() - text.data());
    const size_t line_end = line_begin + line.size();
    switch (state) {
      case State::kOutside:
        if (trimmed.starts_with(markers.opening)) {
          marker_line = line_number;
          // The header starts behind the marker line and ends before the terminator line, so
          // neither marker gets into the text handed on.
          header_begin = line_end;
          state = State::kHeader;
        }
        break;
      case State::kHeader:
        if (trimmed == kHeaderTerminator) {
          header_end = line_begin;
          body_begin = line_end;
          state = State::kBody;
        }
        break;
      case State::kBody:
        if (trimmed == markers.closing) {
          // The body is trimmed but the header is kept as it stands. The line stored is that of
          // the header's first line: with first_line 10 and the marker on the third line,
          // marker_line is 12 and the record gets 13.
          records.push_back({std::string(text.substr(header_begin, header_end - header_begin)),
                             std::string(support::trim_quickly(text.substr(body_begin, line_begin - body_begin))),
                             marker_line + 1});
          state = State::kOutside;
        }
        break;
    }
    // Counted for each line whatever the state, since the breaks above leave only the switch.
    ++line_number;
  });
  if (state == State::kHeader) {
    diagnostics.push_back(Diagnostic::parse_failed(std::string(markers.named) + " record is missing its closing " +
                                                       std::string(kHeaderTerminator) + " header terminator",
                                                   marker_line));
  } else if (state == State::kBody) {
    diagnostics.push_back(Diagnostic::parse_failed(
        std::string(markers.named) + " record is missing its closing " + std::string(markers.closing) + " marker",
        marker_line));
  }
  return records;
}

// An empty result means the header was read; otherwise it holds the fault's message. The rest of
// the diagnostic is dropped, so a caller that wants a position has to supply its own.
std::optional<std::string> read_record_header(std::string_view header, std::string_view struct_name,
                                              const std::function<void(yaml::StructReader&)>& declare) {
  if (std::optional<Diagnostic> fault = yaml::read_subset_struct(header, struct_name, declare)) {
    return std::move(fault->message);
  }
  return std::nullopt;
}

// Follows the same convention as read_record_header: empty when the timestamp is valid, else the
// message.
std::optional<std::string> record_time_fault(std::string_view name, std::string_view value) {
  error::Checked<void> checked = validate_timestamp(name, value);
  if (checked.ok()) return std::nullopt;
  return std::move(checked).diagnostic().message;
}

// Takes an rvalue because it moves id and name out of the header, which should not be used
// afterwards. The type is checked first, so on a fault nothing has been moved yet.
error::Checked<Actor> ActorHeader::into_actor() && {
  std::optional<ActorType> actor_type = ActorType::parse(type);
  if (!actor_type) {
    return Diagnostic::parse_failed("actor type must be one of " + ActorType::allowed_words() + "; found " + type);
  }
  return Actor{*actor_type, std::move(id), std::move(name)};
}

// Only the type is required. It is kept as plain text here; whether it is a known word is decided
// in into_actor.
std::optional<Diagnostic> read_value(const yaml::Node& node, ActorHeader& out) {
  yaml::StructReader reader(node, "ActorHeader");
  reader.required("type", out.type).optional("id", out.id).optional("name", out.name);
  return reader.finish();
}

namespace {

// The actor's lines below its key, two spaces in; shared with the event's
// `actor` block.
void render_actor_fields(std::string& out, const Actor& actor) {
  // The type is one of ActorType's own words and is written bare, while id and name are free text
  // and go through encode_scalar. An absent id or name gets no line, which read_value accepts.
  out += "  type: ";
  out += actor.type.word();
  out += '\n';
  if (actor.id) {
    out += "  id: ";
    out += yaml::encode_scalar(*actor.id);
    out += '\n';
  }
  if (actor.name) {
    out += "  name: ";
    out += yaml::encode_scalar(*actor.name);
    out += '\n';
  }
}

}  // namespace

// The key stands at the start of the line and the fields two spaces in, which makes them its
// children in YAML; another indent in front of the key would break that.
void render_actor_block(std::string& out, std::string_view key, const Actor& actor) {
  out += key;
  out += ":\n";
  render_actor_fields(out, actor);
}

void render_actor(std::string& out, const Actor& actor) { render_actor_block(out, "added_by", actor); }

// Each line feed becomes one space, so the length stays the same and a blank line between two
// words leaves two spaces.
std::string on_one_line(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

namespace {

// Walks a section's lines for the first record of `markers` whose header
// `matches`. Every opening marker line starts a new candidate wherever it
// stands, so a record that follows an unfinished one is still found; body
// lines are passed over.
std::optional<EventSpan> find_record(std::span<const std::string_view> lines, const RecordMarkers& markers,
                                     const std::function<bool(const std::string&)>& matches) {
  enum class State { kOutside, kHeader, kBody };
  State state = State::kOutside;
  EventSpan span;
  std::string header;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = support::trim_quickly(lines[i]);
    // Tested before the state, so an opening marker restarts the search even inside a header or
    // body. The header collected so far must be cleared, or lines of the unfinished record would
    // mix with the new one.
    if (trimmed.starts_with(markers.opening)) {
      span.opening = i;
      header.clear();
      state = State::kHeader;
    } else if (state == State::kHeader) {
      if (trimmed == kHeaderTerminator) {
        span.terminator = i;
        state = State::kBody;
      } else {
        // Nothing is put between the lines, so they have to carry their own line feeds for the
        // header to read as YAML.
        header.append(lines[i]);
      }
    } else if (state == State::kBody && trimmed == markers.closing) {
      // Asked only once the record is closed, so an unfinished record is never returned. With
      // duplicate ids the first complete one wins.
      if (matches(header)) {
        span.closing = i;
        return span;
      }
      state = State::kOutside;
    }
  }
  return std::nullopt;
}

}  // namespace

// A header that cannot be read counts as no match, not as an error, and the search goes on. Both
// indexes in the result belong to the record, so a caller that cuts it out must include the
// closing line.
std::optional<RecordSpan> bounded_record_span(std::span<const std::string_view> lines, const RecordMarkers& markers,
                                              std::string_view id) {
  std::optional<EventSpan> span = find_record(lines, markers, [id](const std::string& header) {
    IdHeader fields;
    const std::optional<std::string> fault = read_record_header(
        header, "IdHeader", [&fields](yaml::StructReader& reader) { reader.required("id", fields.id); });
    return !fault && fields.id == id;
  });
  if (!span) return std::nullopt;
  return RecordSpan{span->opening, span->closing};
}

// Reads the full event header, so an event with any fault there is not found even if its id is
// right. The terminator index is kept in the result, as it divides header from body.
std::optional<EventSpan> record_span(std::span<const std::string_view> lines, std::string_view id) {
  return find_record(lines, record_markers(RecordKind::kEvent), [id](const std::string& header) {
    EventHeader fields;
    return !read_event_header(header, fields) && fields.id == id;
  });
}

}  // namespace tarnwick::core::ticket
