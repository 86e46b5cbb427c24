// The body of a ticket file: its sections (Chunk), the record markers that
// bound the records inside them, and the checklist lines.
//
// The body is ordinary Markdown in which four heading lines open the
// sections the system manages. Splitting never changes a byte: the chunk
// texts joined in order are the body. Pure text functions; any thread.
#ifndef TARNWICK_CORE_TICKET_BODY_H_
#define TARNWICK_CORE_TICKET_BODY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/ticket/ticket.h"

namespace tarnwick::core::ticket {

enum class ChunkKind { kDescription, kChecklist, kAttachments, kReferences, kActivity };

// The reserved heading lines, in the order the system writes the sections.
inline constexpr std::string_view kChecklistHeading = "## Checklist";
inline constexpr std::string_view kAttachmentsHeading = "## Attachments";
inline constexpr std::string_view kReferencesHeading = "## Ticket References";
inline constexpr std::string_view kActivityHeading = "## Activity";

// The four headings in order, for messages that list them.
const std::vector<std::string>& reserved_headings();
// The heading of a section kind; empty for the description.
std::string_view heading_of(ChunkKind kind);
// The section a line opens: its text trimmed of White_Space is exactly one
// of the four headings. Nothing for any other line.
std::optional<ChunkKind> section_heading(std::string_view line);

// One section of the body.
struct Chunk {
  std::string text;   // the section's lines as stored, heading line first
  uint32_t line = 1;  // file line number of its first line
  ChunkKind kind = ChunkKind::kDescription;

  friend bool operator==(const Chunk&, const Chunk&) = default;
};

// The bounded records of a body.
enum class RecordKind { kEvent, kReference, kAttachment };

struct RecordMarkers {
  RecordKind kind;
  std::string_view opening;  // "<!-- tarnwick:event": a line whose trimmed text begins with it opens a record
  std::string_view closing;  // "<!-- /tarnwick:event -->": a line whose trimmed text equals it closes one
  std::string_view word;     // "activity", "reference", "attachment"
  std::string_view named;    // "An activity", "A reference", "An attachment"
  ChunkKind section;         // the section the record belongs in
};

const RecordMarkers& record_markers(RecordKind kind);

// What a reader of ticket bodies takes a line for, as far as record markers
// go. This is the one place that decides it: the body splitter and the
// record readers use it, and writers call it to make sure that text they put
// into a record or a section cannot be read back as a marker.
struct MarkerLine {
  enum Role { kOpening, kClosing };
  RecordKind kind;
  Role role;
};
std::optional<MarkerLine> marker_line(std::string_view line);

// A record that is still open at the end of the body: it runs to the end and
// holds every line after its opening marker, headings included.
struct UnclosedRecord {
  RecordKind kind;
  uint32_t line = 1;  // file line number of its opening marker

  friend bool operator==(const UnclosedRecord&, const UnclosedRecord&) = default;
};

// A code fence still open at the end of the body: no later line closes it,
// so it runs to the end and holds every line after the one that opened it,
// headings and record markers included.
struct UnclosedFence {
  std::string marker;  // the three characters that opened it: "```" or "~~~"
  uint32_t line = 1;   // file line number of the line that opened it

  friend bool operator==(const UnclosedFence&, const UnclosedFence&) = default;
};

struct SplitBody {
  std::vector<Chunk> chunks;
  // "{An activity} record appears outside its {## Activity} section", one
  // per misplaced record, at its opening marker's line.
  std::vector<Diagnostic> diagnostics;
  std::optional<UnclosedRecord> unclosed_record;
  std::optional<UnclosedFence> unclosed_fence;
};

// Divides the body into chunks at the section headings, passing over
// headings inside fenced code blocks and inside records. `first_line` is the
// file line number of the body's first line.
SplitBody split_chunks(std::string_view body, uint32_t first_line);

// How a checklist line's id marker begins: "<!-- tarnwick:item=ID -->".
inline constexpr std::string_view kItemMarker = "<!-- tarnwick:item=";

// Reads one checklist line (with or without its line feed): "- [ ] ",
// "- [x] " or "- [X] " after leading white space, then the text and an
// optional "<!-- tarnwick:item=ID -->" marker. Nothing when the line is not
// an item.
std::optional<ChecklistItem> parse_checklist_line(std::string_view line);

// The checklist items of one checklist chunk, in line order.
void collect_checklist(const Chunk& chunk, std::vector<ChecklistItem>& items);

// The description: the first description chunk's text trimmed, or empty.
std::string description_of(const std::vector<Chunk>& chunks);

// Splits a text into lines that keep their line feed; the last line may have
// none and an empty text has no lines.
std::vector<std::string_view> body_lines(std::string_view text);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_BODY_H_
