/*
 * Edits the body of a ticket document in memory: records, activity events and checklist items are
 * added, removed, moved or rewritten inside the text of its chunks. An edit picks chunks by kind,
 * splits the text into lines, finds its target by marker or id, changes those lines and joins them
 * again. Lines carry their own line feeds, so untouched lines come back as they were. The methods
 * that return bool leave the document unchanged when they return false.
 */
#include "core/ticket/record_ops.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/ticket/records.h"
#include "core/ticket/value_checks.h"
#include "core/yaml/scalar.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {
namespace {

using Lines = std::vector<std::string>;

// Makes owned copies, since callers edit the lines and then overwrite the text they came from.
// Each line keeps its line feed; the last one may have none.
Lines split_lines(std::string_view text) {
  Lines lines;
  for (std::string_view line : body_lines(text)) lines.emplace_back(line);
  return lines;
}

// Adds no separators, so a line put in by an edit must bring its own line feed or it runs into the
// next one.
std::string join_lines(const Lines& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size();
  std::string out;
  out.reserve(size);
  for (const std::string& line : lines) out += line;
  return out;
}

// The views point into `lines` and go stale once a line is inserted, erased or changed. Callers
// therefore take index spans from them first and edit afterwards.
std::vector<std::string_view> views_of(const Lines& lines) { return {lines.begin(), lines.end()}; }

void ensure_line_feed(std::string& text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
}

// A section that did not end with a line feed keeps ending without one.
void keep_no_final_line_feed(std::string& text, bool had_final_line_feed) {
  // All trailing line feeds go, not just one, because removing the last record can leave a blank
  // line at the end: "a\n\n" becomes "a".
  if (had_final_line_feed) return;
  while (!text.empty() && text.back() == '\n') text.pop_back();
}

bool ends_with_line_feed(std::string_view text) { return !text.empty() && text.back() == '\n'; }

bool is_blank_line(std::string_view line) { return support::trim(line).empty(); }

// A file that ends right after its closing "---" has no line feed there; a
// section put directly after it must start on a line of its own.
void supply_closing_line_feed(TicketDocument& document) { ensure_line_feed(document.closing_delimiter); }

// Where a section of `kind` goes: before the first section ranking after it.
size_t section_place(const std::vector<Chunk>& chunks, ChunkKind kind) {
  // Relies on the ChunkKind values being declared in document order. The comparison is strict, so
  // a new section goes after existing ones of its own kind.
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].kind > kind) return i;
  }
  return chunks.size();
}

// A document may hold several sections of one kind, so the result is a list, in document order.
std::vector<size_t> sections_of(const std::vector<Chunk>& chunks, ChunkKind kind) {
  std::vector<size_t> found;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].kind == kind) found.push_back(i);
  }
  return found;
}

// The index after the section's heading line, or 0 without one.
size_t after_heading(const Lines& lines) {
  // A deeper heading such as "### x" does not match, as its third character is not a space. The 0
  // given without a heading makes callers insert at the top of the text.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (support::trim_start(lines[i]).starts_with("## ")) return i + 1;
  }
  return 0;
}

// Removes a record's lines [opening, closing] with one blank line beside it:
// the one after it, else the one before it.
void remove_span(Lines& lines, size_t opening, size_t closing) {
  size_t first = opening;
  size_t last = closing;
  if (closing + 1 < lines.size() && is_blank_line(lines[closing + 1])) {
    last = closing + 1;
  } else if (opening > 0 && is_blank_line(lines[opening - 1])) {
    first = opening - 1;
  }
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
              lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

// Gives nothing both for a line that is no checklist item and for an item without an id, so
// is_item_line matches neither.
std::optional<std::string> item_id_of(std::string_view line) {
  std::optional<ChecklistItem> item = parse_checklist_line(line);
  if (!item) return std::nullopt;
  return item->id;
}

bool is_item_line(std::string_view line, std::string_view id) {
  std::optional<std::string> found = item_id_of(line);
  return found && *found == id;
}

std::string_view leading_white_space(std::string_view line) {
  return line.substr(0, line.size() - support::trim_start(line).size());
}

// Lines that are no items, and items the map does not concern, come back byte for byte. The indent
// is set aside first so that nested items keep their depth.
std::string map_line(std::string_view line, const LineMap& map) {
  std::optional<ChecklistItem> item = parse_checklist_line(line);
  if (!item) return std::string(line);
  const std::string_view indent = leading_white_space(line);
  const std::string_view rest = line.substr(indent.size());
  if (const auto* box = std::get_if<BoxMap>(&map)) {
    if (item->id != box->item_id) return std::string(line);
    std::string out(indent);
    out += box->checked ? "- [x] " : "- [ ] ";
    // Six is the length of "- [ ] ", so the text, the marker and any line feed after the box are
    // kept.
    out += rest.substr(6);
    return out;
  }
  if (const auto* text = std::get_if<TextMap>(&map)) {
    if (item->id != text->item_id) return std::string(line);
    // An item with a matching id has a marker, and everything from it onward is copied. Only the
    // box and the text before the marker are replaced.
    size_t marker = rest.find(kItemMarker, 6);
    std::string out(indent);
    out += text->checked ? "- [x] " : "- [ ] ";
    out += text->text;
    out += ' ';
    out += rest.substr(marker);
    return out;
  }
  // The remaining kind of map gives ids to items that have none. A line that holds a marker
  // without a readable id is left alone too, so it never gets a second marker.
  if (item->id || line.find(kItemMarker) != std::string_view::npos) return std::string(line);
  // trim_end takes the line feed along with trailing spaces, so it is put back below only if the
  // line had one.
  std::string out(support::trim_end(line));
  out += ' ';
  out += kItemMarker;
  out += mint_id(kChecklistItemIdPrefix);
  out += " -->";
  if (ends_with_line_feed(line)) out += '\n';
  return out;
}

// A new section of `kind` holding only `record`, in its place among the
// others.
void open_section_with(TicketDocument& document, ChunkKind kind, std::string_view record) {
  std::vector<Chunk>& chunks = document.chunks;
  const size_t place = section_place(chunks, kind);
  std::string text;
  // The heading needs a blank line above it. A section ending in "x" first becomes "x\n" and the
  // new text starts with "\n"; one already ending in "\n\n" gets nothing more.
  if (place > 0) {
    std::string& before = chunks[place - 1].text;
    ensure_line_feed(before);
    if (!before.ends_with("\n\n")) text += '\n';
  } else {
    supply_closing_line_feed(document);
  }
  text += heading_of(kind);
  text += "\n\n";
  text += record;
  // A blank line is added at the end only when another section follows, to keep its heading apart.
  if (place < chunks.size()) text += '\n';
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(place), Chunk{std::move(text), 0, kind});
}

// Puts the record's lines into a section's text before line `at`, with a
// blank line before them (or, when `blank_before` is false, after them).
void place_record(std::string& text, size_t at, const Lines& record_lines, bool blank_before) {
  // Callers count `at` before this line feed is added. That holds because ending the last line
  // does not change the number of lines. The record itself should end with a line feed, as its
  // lines go in unchanged.
  ensure_line_feed(text);
  Lines lines = split_lines(text);
  Lines inserted;
  if (blank_before) inserted.emplace_back("\n");
  inserted.insert(inserted.end(), record_lines.begin(), record_lines.end());
  if (!blank_before) inserted.emplace_back("\n");
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
  text = join_lines(lines);
}

// After the section's last record, else right after its heading.
size_t end_slot(const Lines& lines, const RecordMarkers& markers) {
  // The test compares before it decrements, so the unsigned index runs from the last line down to
  // 0 without wrapping.
  for (size_t i = lines.size(); i-- > 0;) {
    if (support::trim(lines[i]) == markers.closing) return i + 1;
  }
  return after_heading(lines);
}

// Before the section's first record, else right after its heading; whether
// the blank line goes before the record is in *blank_before.
size_t start_slot(const Lines& lines, const RecordMarkers& markers, bool* blank_before) {
  // In front of an existing record the blank line goes after the new one, since the gap above is
  // already there. With no record the new one follows the heading and needs the blank line first.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (support::trim(lines[i]).starts_with(markers.opening)) {
      *blank_before = false;
      return i;
    }
  }
  *blank_before = true;
  return after_heading(lines);
}

}  // namespace

// Each line is mapped on its own, so a box or text change applies to every item that carries the
// id.
std::string rewrite_lines(std::string_view section, const LineMap& map) {
  std::string out;
  out.reserve(section.size() + 64);
  for (std::string_view line : body_lines(section)) out += map_line(line, map);
  return out;
}

// The item starts unchecked. `text` has to be a single line, because a line feed in it would cut
// the marker off from its item.
std::string checklist_line(std::string_view item_id, std::string_view text) {
  std::string line = "- [ ] ";
  line += text;
  line += ' ';
  line += kItemMarker;
  line += item_id;
  line += " -->\n";
  return line;
}

bool TicketDocument::insert_record(const RecordMarkers& markers, const RecordSlot& slot, std::string_view record) {
  const ChunkKind kind = markers.section;
  const std::vector<size_t> sections = sections_of(chunks, kind);
  if (sections.empty()) {
    // Without a section there is no record to go after, so the call fails rather than open one.
    // Start and end mean the same place in a new section.
    if (slot.kind() == RecordSlot::Kind::kAfter) return false;
    open_section_with(*this, kind, record);
    return true;
  }

  const Lines record_lines = split_lines(record);
  // With several sections of the kind, kEnd uses the last one and kStart the first, while kAfter
  // takes the first section that holds the given id.
  switch (slot.kind()) {
    case RecordSlot::Kind::kEnd: {
      std::string& text = chunks[sections.back()].text;
      place_record(text, end_slot(split_lines(text), markers), record_lines, true);
      return true;
    }
    case RecordSlot::Kind::kStart: {
      std::string& text = chunks[sections.front()].text;
      bool blank_before = true;
      const size_t at = start_slot(split_lines(text), markers, &blank_before);
      place_record(text, at, record_lines, blank_before);
      return true;
    }
    case RecordSlot::Kind::kAfter:
      for (size_t section : sections) {
        const Lines lines = split_lines(chunks[section].text);
        if (std::optional<RecordSpan> span = bounded_record_span(views_of(lines), markers, slot.id())) {
          place_record(chunks[section].text, span->closing + 1, record_lines, true);
          return true;
        }
      }
      return false;
  }
  return false;
}

// Takes out the first record with this id. The section and its heading stay, even when that was
// the only record.
bool TicketDocument::remove_record(const RecordMarkers& markers, std::string_view id) {
  for (size_t section : sections_of(chunks, markers.section)) {
    std::string& text = chunks[section].text;
    Lines lines = split_lines(text);
    const std::vector<std::string_view> views = views_of(lines);
    std::optional<RecordSpan> span = bounded_record_span(views, markers, id);
    if (!span) continue;
    // Has to be read before `text` is overwritten below.
    const bool had_line_feed = ends_with_line_feed(text);
    remove_span(lines, span->opening, span->closing);
    text = join_lines(lines);
    keep_no_final_line_feed(text, had_line_feed);
    return true;
  }
  return false;
}

void TicketDocument::append_activity(std::string_view record) {
  for (Chunk& chunk : chunks) {
    if (chunk.kind != ChunkKind::kActivity) continue;
    // Ends the last line first, so that the line feed after it makes a blank line: "x" becomes
    // "x\n\n" and then the record.
    ensure_line_feed(chunk.text);
    chunk.text += '\n';
    chunk.text += record;
    return;
  }
  // When the chunks hold nothing but white space, the new heading gets no extra blank line above
  // it.
  const bool any_text =
      std::any_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return !is_blank_line(c.text); });
  if (chunks.empty()) {
    supply_closing_line_feed(*this);
  } else {
    ensure_line_feed(chunks.back().text);
  }
  std::string text = any_text ? "\n" : "";
  text += kActivityHeading;
  text += "\n\n";
  text += record;
  // Goes to the very end without asking section_place, whatever kinds come before it.
  chunks.push_back(Chunk{std::move(text), 0, ChunkKind::kActivity});
}

bool TicketDocument::remove_activity_record(std::string_view event_id) {
  for (Chunk& chunk : chunks) {
    if (chunk.kind != ChunkKind::kActivity) continue;
    Lines lines = split_lines(chunk.text);
    const std::vector<std::string_view> views = views_of(lines);
    // An id not found here is looked for in the next activity section, and the first match is the
    // one removed.
    std::optional<EventSpan> span = record_span(views, event_id);
    if (!span) continue;
    const bool had_line_feed = ends_with_line_feed(chunk.text);
    remove_span(lines, span->opening, span->closing);
    chunk.text = join_lines(lines);
    keep_no_final_line_feed(chunk.text, had_line_feed);
    return true;
  }
  return false;
}

bool TicketDocument::set_comment_body(std::string_view event_id, std::string_view text, std::string_view now) {
  for (Chunk& chunk : chunks) {
    if (chunk.kind != ChunkKind::kActivity) continue;
    Lines lines = split_lines(chunk.text);
    const std::vector<std::string_view> views = views_of(lines);
    std::optional<EventSpan> span = record_span(views, event_id);
    if (!span) continue;

    Lines body;
    // The record runs from opening marker through its fields to the terminator, then the body up
    // to the closing marker. The body is thus the lines from here up to, but not including,
    // span->closing.
    const size_t first_body = span->terminator + 1;
    // A heading at the start of the body is kept and only the text under it is replaced. The bound
    // matters for an empty body, where this index is already the closing marker.
    if (first_body < span->closing && support::trim_start(lines[first_body]).starts_with("#")) {
      body.push_back(lines[first_body]);
      body.emplace_back("\n");
    }
    const std::string_view trimmed = support::trim(text);
    size_t start = 0;
    // Splits on line feeds and gives each piece its own. "a\n\nb" becomes three lines, and empty
    // text still gives one blank line.
    while (true) {
      size_t end = trimmed.find('\n', start);
      std::string piece(trimmed.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      piece += '\n';
      body.push_back(std::move(piece));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    // The body is replaced before the fields above it are touched. Inserting an edited_at line
    // first would shift first_body and span->closing by one.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first_body),
                lines.begin() + static_cast<std::ptrdiff_t>(span->closing));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first_body), body.begin(), body.end());

    std::string edited = "edited_at: " + yaml::encode_scalar(now) + "\n";
    std::optional<size_t> edited_line;
    std::optional<size_t> occurred_line;
    // Stops at the terminator, so a body line that begins with "edited_at:" is not taken for the
    // field.
    for (size_t i = span->opening + 1; i < span->terminator; ++i) {
      if (!edited_line && lines[i].starts_with("edited_at:")) edited_line = i;
      if (!occurred_line && lines[i].starts_with("occurred_at:")) occurred_line = i;
    }
    // Replacing an existing line keeps a single edited_at however often the comment is edited. A
    // first edit puts it after occurred_at, or last among the fields when that is missing.
    if (edited_line) {
      lines[*edited_line] = std::move(edited);
    } else {
      const size_t at = occurred_line ? *occurred_line + 1 : span->terminator;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(edited));
    }
    chunk.text = join_lines(lines);
    return true;
  }
  return false;
}

void TicketDocument::append_checklist_item(std::string_view item_id, std::string_view text) {
  const std::string line = checklist_line(item_id, text);
  for (Chunk& chunk : chunks) {
    if (chunk.kind != ChunkKind::kChecklist) continue;
    Lines lines = split_lines(chunk.text);
    std::optional<size_t> last_item;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (parse_checklist_line(lines[i])) last_item = i;
    }
    // The new item goes right after the last one, ahead of any text that follows the list. That
    // item may be the final line and lack a line feed, hence the call below.
    if (last_item) {
      ensure_line_feed(lines[*last_item]);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*last_item) + 1, line);
      chunk.text = join_lines(lines);
    } else {
      ensure_line_feed(chunk.text);
      chunk.text += line;
    }
    return;
  }
  const size_t place = section_place(chunks, ChunkKind::kChecklist);
  if (place == 0) supply_closing_line_feed(*this);
  std::string section = "\n";
  section += kChecklistHeading;
  section += "\n\n";
  section += line;
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(place),
                Chunk{std::move(section), 0, ChunkKind::kChecklist});
}

bool TicketDocument::move_checklist_item(std::string_view item_id, std::optional<std::string_view> after) {
  const std::vector<size_t> sections = sections_of(chunks, ChunkKind::kChecklist);
  // With no section or several, the move is refused, because the place to move to would be
  // unclear.
  if (sections.size() != 1) return false;
  std::string& text = chunks[sections.front()].text;
  Lines lines = split_lines(text);
  auto item = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return is_item_line(l, item_id); });
  if (item == lines.end()) return false;
  const bool had_line_feed = ends_with_line_feed(text);
  // Any line may end up last after the move, so the missing line feed is added for now and taken
  // off again at the end.
  if (!had_line_feed) lines.back() += '\n';

  // The item is taken out before its new place is looked up, since erasing invalidates iterators.
  // Asking to move an item after itself therefore finds nothing and returns false; `text` is still
  // unchanged then.
  std::string moving = std::move(*item);
  lines.erase(item);
  Lines::iterator at;
  if (!after) {
    // Without `after` the item goes before the first remaining item, or to the end of the section
    // when no other item is left.
    at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return parse_checklist_line(l); });
  } else {
    at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return is_item_line(l, *after); });
    if (at == lines.end()) return false;
    ++at;
  }
  lines.insert(at, std::move(moving));
  text = join_lines(lines);
  keep_no_final_line_feed(text, had_line_feed);
  return true;
}

void TicketDocument::set_checklist_checked(std::string_view item_id, bool checked) {
  // Covers each checklist section, not only the first. An id that matches no item leaves the text
  // as it was, and the caller is not told.
  for (Chunk& chunk : chunks) {
    if (chunk.kind != ChunkKind::kChecklist) continue;
    chunk.text = rewrite_lines(chunk.text, BoxMap{std::string(item_id), checked});
  }
}

}  // namespace tarnwick::core::ticket
