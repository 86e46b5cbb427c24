/*
 * Splits a ticket body into sections in one pass over its lines, then reads checklist items and
 * the description out of the resulting chunks. Two constant tables drive the matching: one maps
 * heading lines to section kinds, the other holds the marker strings of each record kind. The
 * public single-line queries and the splitter share the same helpers, which take text already
 * trimmed, so both judge a line alike. Nothing here keeps state between calls except one list of
 * headings, built once.
 */
#include "core/ticket/body.h"

#include <array>

#include "support/each_line.h"
#include "support/trim_quickly.h"
#include "support/utf8.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::ticket {
namespace {

// The rows must stay in the order of RecordKind, because record_markers() uses the enum value as
// an index.
constexpr std::array<RecordMarkers, 3> kMarkers = {{
    {RecordKind::kEvent, "<!-- tarnwick:event", "<!-- /tarnwick:event -->", "activity", "An activity",
     ChunkKind::kActivity},
    {RecordKind::kReference, "<!-- tarnwick:reference", "<!-- /tarnwick:reference -->", "reference", "A reference",
     ChunkKind::kReferences},
    {RecordKind::kAttachment, "<!-- tarnwick:attachment", "<!-- /tarnwick:attachment -->", "attachment",
     "An attachment", ChunkKind::kAttachments},
}};

struct Heading {
  std::string_view text;
  ChunkKind kind;
};
// The description has no row: it is the text before the first heading, so heading_of() falls
// through to an empty view for it.
constexpr std::array<Heading, 4> kHeadings = {{
    {kChecklistHeading, ChunkKind::kChecklist},
    {kAttachmentsHeading, ChunkKind::kAttachments},
    {kReferencesHeading, ChunkKind::kReferences},
    {kActivityHeading, ChunkKind::kActivity},
}};

constexpr std::string_view kCommentEnd = "-->";

std::optional<ChunkKind> heading_of_trimmed(std::string_view trimmed) {
  for (const Heading& heading : kHeadings) {
    if (trimmed == heading.text) return heading.kind;
  }
  return std::nullopt;
}

std::optional<MarkerLine> marker_of_trimmed(std::string_view trimmed) {
  for (const RecordMarkers& markers : kMarkers) {
    // A prefix is enough to open, so "<!-- tarnwick:event extra words" opens a record, while
    // closing needs the whole trimmed line to match.
    if (trimmed.starts_with(markers.opening)) return MarkerLine{markers.kind, MarkerLine::kOpening};
    if (trimmed == markers.closing) return MarkerLine{markers.kind, MarkerLine::kClosing};
  }
  return std::nullopt;
}

}  // namespace

const std::vector<std::string>& reserved_headings() {
  static const std::vector<std::string> headings = {std::string(kChecklistHeading), std::string(kAttachmentsHeading),
                                                    std::string(kReferencesHeading), std::string(kActivityHeading)};
  return headings;
}

std::string_view heading_of(ChunkKind kind) {
  for (const Heading& heading : kHeadings) {
    if (heading.kind == kind) return heading.text;
  }
  return {};
}

std::optional<ChunkKind> section_heading(std::string_view line) {
  return heading_of_trimmed(support::trim_quickly(line));
}

const RecordMarkers& record_markers(RecordKind kind) { return kMarkers[static_cast<size_t>(kind)]; }

std::optional<MarkerLine> marker_line(std::string_view line) { return marker_of_trimmed(support::trim_quickly(line)); }

std::vector<std::string_view> body_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Stepping one past the line feed keeps it in the line: "a\nb" gives "a\n" and then "b".
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

SplitBody split_chunks(std::string_view body, uint32_t first_line) {
  SplitBody out;
  // Every line joins the chunk in progress or starts the next one, so a
  // chunk's text is one span of the body: taken whole once the chunk ends.
  size_t chunk_begin = 0;
  uint32_t chunk_line = first_line;
  ChunkKind chunk_kind = ChunkKind::kDescription;
  std::string_view fence;                     // the three characters that opened it; empty outside
  uint32_t fence_line = 0;                    // the line that opened it
  std::optional<UnclosedRecord> open_record;  // kind and opening line of the record we are in
  uint32_t line_number = first_line;
  support::for_each_line(body, [&](std::string_view line) {
    const std::string_view trimmed = support::trim_quickly(line);
    // The order of these branches is the nesting rule. Inside a record only its own closing marker
    // counts, so fences and headings there are text; inside a fence only a closing fence counts,
    // so markers and headings there are text.
    if (open_record) {
      if (trimmed == record_markers(open_record->kind).closing) open_record.reset();
    } else if (!fence.empty()) {
      if (trimmed.starts_with(fence)) fence = {};
    } else if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
      // Only three characters are kept, so a fence opened by four backticks is closed by a line
      // starting with three.
      fence = trimmed.substr(0, 3);
      fence_line = line_number;
    } else if (std::optional<MarkerLine> marker = marker_of_trimmed(trimmed);
               marker && marker->role == MarkerLine::kOpening) {
      const RecordMarkers& markers = record_markers(marker->kind);
      open_record = UnclosedRecord{marker->kind, line_number};
      // A misplaced record is reported but still opened, so headings inside it stay text.
      if (chunk_kind != markers.section) {
        out.diagnostics.push_back(Diagnostic::parse_failed(std::string(markers.named) + " record appears outside its " +
                                                               std::string(heading_of(markers.section)) + " section",
                                                           line_number));
      }
    } else if (std::optional<ChunkKind> kind = heading_of_trimmed(trimmed)) {
      // The pointer difference is an offset into the body only because the line is a view into
      // that same buffer.
      const size_t line_begin = static_cast<size_t>(line.data() - body.data());
      out.chunks.push_back(
          Chunk{std::string(body.substr(chunk_begin, line_begin - chunk_begin)), chunk_line, chunk_kind});
      chunk_begin = line_begin;
      chunk_line = line_number;
      chunk_kind = *kind;
    }
    ++line_number;
  });
  out.chunks.push_back(Chunk{std::string(body.substr(chunk_begin)), chunk_line, chunk_kind});
  // A body that starts with a heading yields an empty description chunk, and an empty body yields
  // one too; both are dropped here.
  std::erase_if(out.chunks, [](const Chunk& chunk) { return chunk.text.empty(); });
  // At most one of the two unclosed results is set, since neither a record nor a fence can open
  // inside the other.
  out.unclosed_record = open_record;
  if (!fence.empty()) out.unclosed_fence = UnclosedFence{std::string(fence), fence_line};
  return out;
}

std::optional<ChecklistItem> parse_checklist_line(std::string_view line) {
  std::string_view rest = support::trim_start(line);
  if (rest.size() < 6) return std::nullopt;
  std::string_view prefix = rest.substr(0, 6);
  bool checked;
  if (prefix == "- [ ] ") {
    checked = false;
  } else if (prefix == "- [x] " || prefix == "- [X] ") {
    checked = true;
  } else {
    return std::nullopt;
  }
  // Only the end is trimmed, so extra blanks after the box stay in the item's text.
  std::string_view content = support::trim_end(rest.substr(6));
  // This is the result whenever no usable id follows: the marker, if there is one, then stays in
  // the text.
  ChecklistItem item{std::nullopt, std::string(content), checked};
  size_t marker = content.find(kItemMarker);
  if (marker == std::string_view::npos) return item;
  size_t id_start = marker + kItemMarker.size();
  // For "Buy milk <!-- tarnwick:item=ck_1 -->" the marker is at 9 and is 19 long, so the id is
  // sought from 28 up to the "-->".
  size_t end = content.find(kCommentEnd, id_start);
  if (end == std::string_view::npos) return item;
  std::string_view candidate = support::trim(content.substr(id_start, end - id_start));
  if (candidate.empty() || support::contains_white_space(candidate)) return item;
  item.id = std::string(candidate);
  // The text stops at the marker, so whatever follows the marker's end is not kept.
  item.text = std::string(support::trim_end(content.substr(0, marker)));
  return item;
}

void collect_checklist(const Chunk& chunk, std::vector<ChecklistItem>& items) {
  support::for_each_line(chunk.text, [&items](std::string_view line) {
    // Items are appended to what the vector already holds, so several checklist chunks can be
    // gathered into one list.
    if (std::optional<ChecklistItem> item = parse_checklist_line(line)) items.push_back(std::move(*item));
  });
}

std::string description_of(const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    if (chunk.kind == ChunkKind::kDescription) return std::string(support::trim_quickly(chunk.text));
  }
  return {};
}

}  // namespace tarnwick::core::ticket
