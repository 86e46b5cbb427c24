/*
 * Builds the text of a new ticket from top to bottom: front matter, description, checklist, then
 * the Activity section with its create event. The example ticket takes the same path with a flag
 * that swaps fixed ids for minted ones, so both share one layout. Writing back a parsed document
 * is separate: it joins the pieces of text the document holds and encodes nothing.
 */
#include "core/ticket/render.h"

#include <optional>

#include "core/ticket/document.h"
#include "core/ticket/front_matter.h"
#include "core/ticket/records.h"
#include "core/ticket/value_checks.h"
#include "core/yaml/scalar.h"
#include "support/random.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {
namespace {

// Writes `value` as it is, so the caller must encode whatever could need YAML quotes.
void append_line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  out += value;
  out += '\n';
}

// An unset property leaves no line at all. One that is set but blank still gets a line, holding
// the encoded empty string.
void append_property(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  if (value) append_line(out, key, yaml::encode_scalar(support::trim(*value)));
}

}  // namespace

std::string render_ticket(std::string_view key, std::string_view title, Status status, Priority priority,
                          const std::vector<std::string>& labels, const TicketProperties& properties,
                          std::string_view description, const std::vector<NewChecklistItem>& checklist,
                          std::string_view now, const Actor& actor, bool example) {
  std::string out;
  out += "---\n";
  append_line(out, "format", kTicketFormat);
  append_line(out, "id", example ? std::string(kExampleTicketId) : support::uuid_v4());
  append_line(out, "key", yaml::encode_scalar(key));
  append_line(out, "title", yaml::encode_scalar(title));
  append_line(out, "status", status.word());
  append_line(out, "priority", priority.word());
  // With no labels the key itself is left out, so no `labels:` line without items is written.
  if (!labels.empty()) {
    out += "labels:\n";
    for (const std::string& label : labels) {
      out += "  - ";
      out += yaml::encode_scalar(support::trim(label));
      out += '\n';
    }
  }
  append_property(out, "type", properties.type);
  append_property(out, "due", properties.due);
  append_property(out, "start", properties.start);
  append_property(out, "estimate", properties.estimate);
  append_line(out, "created_at", yaml::encode_scalar(now));
  append_line(out, "updated_at", yaml::encode_scalar(now));
  out += "---\n";

  const std::string_view trimmed_description = support::trim(description);
  // Each optional section brings its own leading line feed, so leaving one out doesn't leave a
  // double blank line.
  if (!trimmed_description.empty()) {
    out += '\n';
    out += trimmed_description;
    out += '\n';
  }
  if (!checklist.empty()) {
    out += '\n';
    out += kChecklistHeading;
    out += "\n\n";
    bool first = true;
    for (const NewChecklistItem& item : checklist) {
      out += item.checked ? "- [x] " : "- [ ] ";
      out += support::trim(item.text);
      out += " <!-- tarnwick:item=";
      // The fixed id goes to the first item alone; further items of an example get minted ids,
      // since a shared id would no longer tell them apart.
      out += example && first ? std::string(kExampleChecklistItemId) : mint_id(kChecklistItemIdPrefix);
      out += " -->\n";
      first = false;
    }
  }
  out += '\n';
  out += kActivityHeading;
  out += "\n\n";
  out += render_event(example, EventKind::kCreate, now, std::nullopt, {}, actor, "created this ticket", "");
  return out;
}

std::string render_example_ticket(std::string_view key, std::string_view title, Status status, Priority priority,
                                  std::string_view description, const std::vector<std::string>& checklist_texts,
                                  std::string_view now) {
  std::vector<NewChecklistItem> checklist;
  checklist.reserve(checklist_texts.size());
  for (const std::string& text : checklist_texts) checklist.push_back(NewChecklistItem{text, false});
  return render_ticket(key, title, status, priority, {}, TicketProperties{}, description, checklist, now,
                       Actor::local(), true);
}

// Comments, blank lines and odd spacing survive because the stored text is joined in order. An
// edit shows up here once it has replaced a block's text or added a chunk.
std::string TicketDocument::render() const {
  std::string out;
  // A starting size, not a limit: the string grows when blocks and chunks need more.
  out.reserve(opening_delimiter.size() + closing_delimiter.size() + 1024);
  out += opening_delimiter;
  for (const yaml::Block& block : front_matter.blocks()) out += block.text;
  out += closing_delimiter;
  for (const Chunk& chunk : chunks) out += chunk.text;
  return out;
}

}  // namespace tarnwick::core::ticket
