/*
 * Applies a requested edit to a ticket document and returns the new text, the parsed result and a
 * list of what changed, or a diagnostic that refuses the whole edit. Each run works on a copy: the
 * parts of the edit compare their request with the original ticket, change the copy and note their
 * changes. One activity record is then rendered from those changes, so the parts that note them
 * have to run before it. The finished text is parsed again, and the edit is refused unless each
 * added record or item and the new description read back. The checks on comments, restores and
 * attachments at the end can also be called on their own.
 */
#include "core/ticket/apply.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/ticket/record_ops.h"
#include "core/ticket/records.h"
#include "core/ticket/value_checks.h"
#include "core/yaml/leaf.h"
#include "support/time.h"
#include "support/utf8.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::ticket {
namespace {

// Evaluates the expression once and, on failure, returns its diagnostic from the enclosing
// function, so it fits only functions whose result can be built from a Diagnostic. The do-while
// makes it a single statement, which is what lets it follow an if without braces.
#define TW_CHECKED(expr)                              \
  do {                                                \
    if (auto tw_checked = (expr); !tw_checked.ok()) { \
      return std::move(tw_checked).diagnostic();      \
    }                                                 \
  } while (false)

// Compared with support::scalar_count and not with the byte size, so an accented letter of two
// bytes counts once. The refusal text in front_matter() spells out the same 300 and has to change
// with it.
constexpr size_t kMaxTitleLength = 300;

// Makes a refusal without a line number, since what it refuses is the edit and not a place in the
// file.
Diagnostic refused(std::string message) { return Diagnostic::parse_failed(std::move(message)); }

// Built once and shared by the edit, restore and add paths, so the three refuse a bad item text
// with the same words.
const Diagnostic& single_line_item_refusal() {
  static const Diagnostic refusal = refused("A checklist item is a single non-empty line");
  return refusal;
}

// Expects text that is already trimmed: a string of spaces would pass here, and it is the callers'
// trim that turns it into the empty string this refuses.
bool is_single_line(std::string_view text) { return !text.empty() && text.find('\n') == std::string_view::npos; }

// The result is set even for empty text. It exists because a string_view does not turn into an
// optional string implicitly.
std::optional<std::string> optional_text(std::string_view text) { return std::string(text); }

// An absent from means something was added and an absent to means it was removed. Both are absent
// for a description, whose texts are not recorded.
FieldChange change(std::string field, std::optional<std::string> from, std::optional<std::string> to) {
  return FieldChange{std::move(field), std::move(from), std::move(to)};
}

// The field of a change to one checklist item: "checklist.{id}.{what}".
std::string checklist_field(std::string_view item_id, std::string_view what) {
  return "checklist." + std::string(item_id) + "." + std::string(what);
}

// The name is left out, so an actor who has been renamed still owns earlier comments. Ids that are
// absent on both sides compare as equal.
bool same_actor(const Actor& a, const Actor& b) { return a.type == b.type && a.id == b.id; }

// Empty for text that does not parse and for an offset other than zero. Callers then leave out the
// comparison that needed the instant, so the format itself has to be checked separately.
std::optional<support::Instant> utc_instant(std::string_view text) {
  std::optional<support::DateTime> time = support::parse_rfc3339(text);
  if (!time || time->offset_minutes != 0) return std::nullopt;
  return time->instant();
}

// The id a rendered event record carries on its "id: " line.
std::string event_id_in(std::string_view record) {
  // The leading line feed ties the match to the start of a line, so the actor's indented "  id: "
  // does not match. For a record beginning "<!-- tarnwick:event", then "id: evt_2c7a90d5", the
  // result is evt_2c7a90d5.
  constexpr std::string_view kIdLine = "\nid: ";
  size_t start = record.find(kIdLine);
  if (start == std::string_view::npos) return {};
  start += kIdLine.size();
  return std::string(record.substr(start, record.find('\n', start) - start));
}

size_t count_sections(const std::vector<Chunk>& chunks, ChunkKind kind) {
  return static_cast<size_t>(
      std::count_if(chunks.begin(), chunks.end(), [kind](const Chunk& c) { return c.kind == kind; }));
}

// One row of the property table in front_matter(). Two members are references into the edit and
// the original ticket, so a row must not outlive that call.
struct PropertyPart {
  Property property;
  const ClearableText& part;
  const std::optional<std::string>& current;
  std::vector<std::string> anchors;
};

// One call of apply_as: the copy being changed and what it has recorded.
// What the Mapping editors answer (not the ticket status).
using Written = tarnwick::Result<void>;

// Good for one run only, because run() moves the recorded changes out. It holds references to the
// document, the edit and the actor and a view of the time, so all of them must outlive it.
class EditRun {
 public:
  // ticket_ is bound to the original's ticket and not to the copy's. Positions, old values and
  // comparisons therefore stay those from before the edit, whatever has been done to copy_.
  EditRun(const TicketDocument& original, const TicketEdit& edit, std::string_view now, const Actor& actor)
      : original_(original), ticket_(original.ticket), edit_(edit), now_(now), actor_(actor), copy_(original) {}

  error::Checked<AppliedEdit> run();

 private:
  error::Checked<void> front_matter();
  error::Checked<void> description();
  error::Checked<void> checklist();
  error::Checked<void> toggle_checklist_items();
  error::Checked<void> edit_checklist_item_text(const ChecklistTextEdit& edit);
  error::Checked<void> move_checklist_item(const ChecklistMove& move);
  error::Checked<void> remove_checklist_item(const std::string& item_id);
  error::Checked<void> restore_checklist_item(const ChecklistRestore& restore);
  error::Checked<void> add_checklist_items();
  error::Checked<void> attachments();
  error::Checked<void> references();
  error::Checked<void> comments();
  error::Checked<void> edit_record();
  error::Checked<void> no_swallowed_sections() const;
  std::optional<Diagnostic> lost_addition(const TicketDocument& written) const;

  Written set_path(std::string_view key, const std::vector<std::string>& anchors, const yaml::Leaf& leaf) {
    return copy_.front_matter.set_path({std::string(key)}, anchors, leaf);
  }
  Written remove_key(std::string_view key) { return copy_.front_matter.remove_path({std::string(key)}); }
  // Prefers the state a toggle of this edit left over the one in the original ticket. It
  // dereferences the item's id, so the position must come from checklist_position, which matches
  // only items that have one.
  bool is_checked(size_t position) const {
    const ChecklistItem& item = ticket_.checklist[position];
    auto found = checked_.find(*item.id);
    return found == checked_.end() ? item.checked : found->second;
  }
  // Goes through each Checklist section, as a ticket can hold more than one; other chunks are left
  // as they are.
  void rewrite_checklist(const LineMap& map) {
    for (Chunk& chunk : copy_.chunks) {
      if (chunk.kind == ChunkKind::kChecklist) chunk.text = rewrite_lines(chunk.text, map);
    }
  }

  const TicketDocument& original_;
  const Ticket& ticket_;
  const TicketEdit& edit_;
  std::string_view now_;
  const Actor& actor_;
  // The only document that is changed. A refusal half way through needs no undo, because the copy
  // is dropped along with the run.
  TicketDocument copy_;
  // Changes that go into the update record. If there is at least one, updated_at moves as well.
  std::vector<FieldChange> fields_;
  // Changes to existing or restored comments. The caller gets them in the result, but they are not
  // written into an update record and do not move updated_at.
  std::vector<FieldChange> comments_;
  // Checked states set by this edit's toggles, so a later part writes the box it left.
  std::map<std::string, bool> checked_;
  // What this edit adds, each of which must read back: a record or an item
  // placed after a record the file leaves open would become its text.
  struct Addition {
    std::string_view what;  // "activity record", "checklist item", "reference", "attachment"
    std::string id;
  };
  std::vector<Addition> additions_;
};

// To be called with a failed status only, as it reads the error without testing for one.
Diagnostic from_status(const Written& status) { return refused(status.error().message()); }

// Each field is compared with the original and written only when it differs, so asking for the
// current value records nothing. An edit made up of such requests leaves fields_ empty, which
// edit_record() relies on to refuse it.
error::Checked<void> EditRun::front_matter() {
  if (edit_.title) {
    // Trimming comes before both the checks and the comparison, so a title of spaces is refused as
    // empty and "  Fix  " is no change to a ticket titled "Fix".
    const std::string_view title = support::trim(*edit_.title);
    if (title.empty() || support::scalar_count(title) > kMaxTitleLength || title.find('\n') != std::string_view::npos) {
      return refused("A title is a single line of 1 to 300 characters");
    }
    if (title != ticket_.title) {
      copy_.front_matter.set_scalar("title", title);
      fields_.push_back(change("title", ticket_.title, optional_text(title)));
    }
  }
  if (edit_.status && *edit_.status != ticket_.status) {
    copy_.front_matter.set_scalar("status", edit_.status->word());
    fields_.push_back(change("status", optional_text(ticket_.status.word()), optional_text(edit_.status->word())));
  }
  if (edit_.priority && *edit_.priority != ticket_.priority) {
    copy_.front_matter.set_scalar("priority", edit_.priority->word());
    fields_.push_back(
        change("priority", optional_text(ticket_.priority.word()), optional_text(edit_.priority->word())));
  }
  // An empty list removes the key, so the front matter does not keep a labels entry with nothing
  // in it.
  if (edit_.labels && *edit_.labels != ticket_.labels) {
    Written written = edit_.labels->empty()
                          ? remove_key("labels")
                          : set_path("labels", {"assignee", "priority"}, yaml::Leaf::List{*edit_.labels});
    if (!written.ok()) return from_status(written);
    fields_.push_back(change("labels", joined(ticket_.labels), joined(*edit_.labels)));
  }
  // An empty rank is the removal of the rank.
  const bool rank_removal = edit_.rank.is_removal() || (edit_.rank.is_set() && edit_.rank.value().empty());
  if (rank_removal && ticket_.rank) {
    if (Written removed = remove_key("rank"); !removed.ok()) return from_status(removed);
    fields_.push_back(change("rank", ticket_.rank, std::nullopt));
  } else if (!rank_removal && edit_.rank.is_set() && ticket_.rank != edit_.rank.value()) {
    Written written = set_path("rank", {"labels", "priority"}, yaml::Leaf::Scalar{edit_.rank.value()});
    if (!written.ok()) return from_status(written);
    fields_.push_back(change("rank", ticket_.rank, edit_.rank.value()));
  }

  // The order of the rows is the order in which changes are written and listed in the record. Each
  // anchor list is the one above it plus that row's own key: due adds type, start adds due and
  // estimate adds start. A new property has to be fitted into the lists as well as the table.
  const PropertyPart properties[] = {
      {Property::kType, edit_.type, ticket_.type, {"priority", "rank", "labels"}},
      {Property::kDue, edit_.due, ticket_.due, {"priority", "rank", "labels", "type"}},
      {Property::kStart, edit_.start, ticket_.start, {"priority", "rank", "labels", "type", "due"}},
      {Property::kEstimate, edit_.estimate, ticket_.estimate, {"priority", "rank", "labels", "type", "due", "start"}},
  };
  for (const PropertyPart& property : properties) {
    const std::string name(property.property.word());
    if (property.part.is_removal()) {
      // Clearing a property that is not there is no change and not an error.
      if (!property.current) continue;
      if (Written removed = remove_key(name); !removed.ok()) return from_status(removed);
      fields_.push_back(change(name, property.current, std::nullopt));
    } else if (property.part.is_set()) {
      error::Checked<std::string> value = validate_property(property.property, property.part.value());
      if (!value.ok()) return std::move(value).diagnostic();
      // The comparison uses the value that validate_property returned, which is also what gets
      // written, and not the raw request. An absent current value never equals it, so a first
      // value is always recorded.
      if (property.current == *value) continue;
      if (Written written = set_path(name, property.anchors, yaml::Leaf::Scalar{*value}); !written.ok()) {
        return from_status(written);
      }
      fields_.push_back(change(name, property.current, *value));
    }
  }

  if (edit_.archived) {
    // Archiving a ticket that is already archived does nothing, so the first archived_at is kept.
    // The same goes for restoring one that is not archived.
    if (*edit_.archived && !ticket_.archived_at) {
      Written written = set_path("archived_at", {"updated_at"}, yaml::Leaf::Scalar{std::string(now_)});
      if (!written.ok()) return from_status(written);
      fields_.push_back(change("archived_at", std::nullopt, optional_text(now_)));
    } else if (!*edit_.archived && ticket_.archived_at) {
      if (Written removed = remove_key("archived_at"); !removed.ok()) return from_status(removed);
      fields_.push_back(change("archived_at", ticket_.archived_at, std::nullopt));
    }
  }
  return {};
}

// Runs before the parts that can add sections, so the chunks it looks at are those the file
// already had.
error::Checked<void> EditRun::description() {
  if (!edit_.description) return {};
  const std::string_view description = support::trim(*edit_.description);
  if (description == ticket_.description) return {};
  // The chunk begins with a blank line after the front matter and ends with another when some
  // other chunk has text. "Hi" becomes a line feed, "Hi" and a line feed, plus one more line feed
  // if a section follows. An empty description leaves the single line feed.
  std::string text = "\n";
  if (!description.empty()) {
    text += description;
    text += '\n';
    const bool text_follows = std::any_of(copy_.chunks.begin(), copy_.chunks.end(), [](const Chunk& c) {
      return c.kind != ChunkKind::kDescription && !support::is_blank(c.text);
    });
    if (text_follows) text += '\n';
  }
  auto first = std::find_if(copy_.chunks.begin(), copy_.chunks.end(),
                            [](const Chunk& c) { return c.kind == ChunkKind::kDescription; });
  if (first != copy_.chunks.end()) {
    first->text = std::move(text);
  } else {
    // With no description chunk to replace, the new one goes to the front. Placed after a heading,
    // its text would belong to that section.
    copy_.chunks.insert(copy_.chunks.begin(), Chunk{std::move(text), 0, ChunkKind::kDescription});
  }
  // Neither text is recorded, so the activity record says that the description changed without
  // carrying two copies of it.
  fields_.push_back(change("description", std::nullopt, std::nullopt));
  return {};
}

// Toggles come first because the text edit rewrites the whole line, box included, and has to know
// the box's new state. Additions come after the move, the removal and the restore, so those do not
// have to deal with items that have only just been minted. Item ids are looked up in the original
// checklist throughout, so an item added here cannot be named by the same edit.
error::Checked<void> EditRun::checklist() {
  TW_CHECKED(toggle_checklist_items());
  if (edit_.edit_checklist_item) TW_CHECKED(edit_checklist_item_text(*edit_.edit_checklist_item));
  if (edit_.move_checklist_item) TW_CHECKED(move_checklist_item(*edit_.move_checklist_item));
  if (edit_.remove_checklist_item) TW_CHECKED(remove_checklist_item(*edit_.remove_checklist_item));
  if (edit_.restore_checklist_item) TW_CHECKED(restore_checklist_item(*edit_.restore_checklist_item));
  TW_CHECKED(add_checklist_items());
  // Items written by hand get their ids now, so the next edit can name them.
  rewrite_checklist(MissingIdsMap{});
  return {};
}

// A later toggle of the same item sees the earlier one. Starting from an unchecked item, true and
// then false records two changes, false to true and true to false, while true twice records one.
error::Checked<void> EditRun::toggle_checklist_items() {
  for (const ChecklistToggle& toggle : edit_.checklist) {
    error::Checked<size_t> position = checklist_position(ticket_.checklist, toggle.item_id);
    if (!position.ok()) return std::move(position).diagnostic();
    const bool was = is_checked(*position);
    if (was == toggle.checked) continue;
    copy_.set_checklist_checked(toggle.item_id, toggle.checked);
    // Must be kept in step with the box just set in the copy, as is_checked() reads this map and
    // not the copy.
    checked_[toggle.item_id] = toggle.checked;
    fields_.push_back(
        change(checklist_field(toggle.item_id, "checked"), was ? "true" : "false", toggle.checked ? "true" : "false"));
  }
  return {};
}

error::Checked<void> EditRun::edit_checklist_item_text(const ChecklistTextEdit& edit) {
  const std::span<const ChecklistItem> items = ticket_.checklist;
  const std::string text(support::trim(edit.text));
  if (!is_single_line(text)) return single_line_item_refusal();
  error::Checked<size_t> position = checklist_position(items, edit.item_id);
  if (!position.ok()) return std::move(position).diagnostic();
  if (text != items[*position].text) {
    // The map carries the checked state along with the text. Taking it from the original ticket
    // would undo a toggle made by the same edit.
    rewrite_checklist(TextMap{edit.item_id, text, is_checked(*position)});
    fields_.push_back(change(checklist_field(edit.item_id, "text"), items[*position].text, text));
  }
  return {};
}

// Positions are indexes into the original list, and the change records them counted from one. With
// no item to go after, the target is the top of the list.
error::Checked<void> EditRun::move_checklist_item(const ChecklistMove& move) {
  const std::span<const ChecklistItem> items = ticket_.checklist;
  error::Checked<size_t> position = checklist_position(items, move.item_id);
  if (!position.ok()) return std::move(position).diagnostic();
  if (move.after && *move.after == move.item_id) return refused("A checklist item cannot be moved after itself");
  size_t target = 0;
  if (move.after) {
    error::Checked<size_t> after = checklist_position(items, *move.after);
    if (!after.ok()) return std::move(after).diagnostic();
    // Taking the item out shifts those below it up by one. In A B C D, moving D (3) after A (0)
    // gives target 1, while moving A (0) after C (2) gives target 2, since C has moved up to 1 by
    // then. The second is recorded as "1" to "3".
    target = *after < *position ? *after + 1 : *after;
  }
  // An item that is already in place is left alone before the copy is touched, so it leaves no
  // change and does not meet the refusal for several Checklist sections.
  if (target == *position) return {};
  std::optional<std::string_view> after;
  if (move.after) after = *move.after;
  if (!copy_.move_checklist_item(move.item_id, after)) {
    return refused(
        "This ticket has more than one Checklist section, so there is no one order to move an item within. Merge "
        "them into one and try again.");
  }
  fields_.push_back(
      change(checklist_field(move.item_id, "moved"), std::to_string(*position + 1), std::to_string(target + 1)));
  return {};
}

// The item comes back under a newly minted id and not its old one. It is appended, checked if need
// be and then moved to its place; the box and the move both find it by id, so the append has to be
// first.
error::Checked<void> EditRun::restore_checklist_item(const ChecklistRestore& restore) {
  const std::string text(support::trim(restore.text));
  if (!is_single_line(text)) return single_line_item_refusal();
  if (restore.after) {
    error::Checked<size_t> after = checklist_position(ticket_.checklist, *restore.after);
    if (!after.ok()) return std::move(after).diagnostic();
  }
  const std::string id = mint_id(kChecklistItemIdPrefix);
  copy_.append_checklist_item(id, text);
  if (restore.checked) copy_.set_checklist_checked(id, true);
  // With no item to follow, the empty value sends the restored item to the top and not to the end,
  // where the append had put it.
  std::optional<std::string_view> after;
  if (restore.after) after = *restore.after;
  if (!copy_.move_checklist_item(id, after)) {
    return refused(
        "This ticket has more than one Checklist section, so there is no one list to restore an item into. Merge "
        "them into one and try again.");
  }
  additions_.push_back({"checklist item", id});
  fields_.push_back(change(checklist_field(id, "added"), std::nullopt, text));
  return {};
}

// Each text gets its own id and its own change. One bad text refuses the whole edit, including the
// items before it, since the copy holding them is not used.
error::Checked<void> EditRun::add_checklist_items() {
  for (const std::string& added : edit_.add_checklist_items) {
    const std::string text(support::trim(added));
    if (!is_single_line(text)) return single_line_item_refusal();
    const std::string id = mint_id(kChecklistItemIdPrefix);
    copy_.append_checklist_item(id, text);
    additions_.push_back({"checklist item", id});
    fields_.push_back(change(checklist_field(id, "added"), std::nullopt, text));
  }
  return {};
}

// Works on the text of the section, so it needs exactly one Checklist section to look in. The
// recorded text is the one from before the edit, even if the same edit also rewrote the item.
error::Checked<void> EditRun::remove_checklist_item(const std::string& item_id) {
  error::Checked<size_t> position = checklist_position(ticket_.checklist, item_id);
  if (!position.ok()) return std::move(position).diagnostic();
  const Diagnostic no_one_list = refused(
      "This ticket has more than one Checklist section, so there is no one list to remove an item from. Merge them "
      "into one and try again.");
  if (count_sections(copy_.chunks, ChunkKind::kChecklist) != 1) return no_one_list;
  Chunk& section = *std::find_if(copy_.chunks.begin(), copy_.chunks.end(),
                                 [](const Chunk& c) { return c.kind == ChunkKind::kChecklist; });
  // The lines are views into section.text and keep their line feeds, which is why they are joined
  // with nothing between them. The new text is built apart and moved in only once the views are no
  // longer needed.
  std::vector<std::string_view> lines = body_lines(section.text);
  auto line = std::find_if(lines.begin(), lines.end(), [&](std::string_view l) {
    std::optional<ChecklistItem> item = parse_checklist_line(l);
    return item && item->id == item_id;
  });
  if (line == lines.end()) return no_one_list;
  const bool had_line_feed = section.text.ends_with('\n');
  lines.erase(line);
  std::string text;
  for (std::string_view l : lines) text += l;
  // When the section had no final line feed, removing its last item would leave the one from the
  // line before. "- a", line feed, "- b" without b becomes "- a" again without a trailing line
  // feed.
  if (!had_line_feed) {
    while (text.ends_with('\n')) text.pop_back();
  }
  section.text = std::move(text);
  fields_.push_back(change(checklist_field(item_id, "removed"), ticket_.checklist[*position].text, std::nullopt));
  return {};
}

// Removal goes before registration so that one edit can replace an attachment, using the same id
// or file again. The check still sees the original list, which includes the removed entry, so that
// entry's id is passed along to be skipped.
error::Checked<void> EditRun::attachments() {
  std::string removed_id;
  if (const auto& id = edit_.remove_attachment) {
    const std::string message = "Attachment " + *id + " is not registered in this ticket";
    auto found = std::find_if(ticket_.attachments.begin(), ticket_.attachments.end(),
                              [&](const Attachment& a) { return a.id == *id; });
    if (found == ticket_.attachments.end()) return refused(message);
    if (!copy_.remove_record(record_markers(RecordKind::kAttachment), *id)) return refused(message);
    removed_id = *id;
    fields_.push_back(change("attachments." + *id + ".removed", found->name, std::nullopt));
  }
  // Refused whatever it holds. An attachment that comes back has to arrive as a registration,
  // whose reattachment flag gives the change its ".reattached" name.
  if (edit_.restore_attachment) {
    return refused(
        "An attachment is restored through its project, which has checked the file it names; this edit was never "
        "checked");
  }
  if (const auto& registration = edit_.attachment_registration) {
    TW_CHECKED(registrable(*registration, ticket_.attachments, removed_id));
    // A copy, because the id and name are stored trimmed while the edit is const. registrable()
    // judged the trimmed forms too, so what was checked is what gets written.
    Attachment attachment = registration->attachment;
    attachment.id = std::string(support::trim(attachment.id));
    attachment.name = std::string(support::trim(attachment.name));
    if (!copy_.insert_record(record_markers(RecordKind::kAttachment), registration->slot,
                             render_attachment(attachment))) {
      return slot_missing(registration->slot, "Attachment");
    }
    additions_.push_back({"attachment", attachment.id});
    const std::string verb = registration->reattachment ? ".reattached" : ".added";
    fields_.push_back(change("attachments." + attachment.id + verb, std::nullopt, attachment.name));
  }
  return {};
}

// Removes first, then gathers what is to be added and inserts it in one loop, so a restored and a
// new reference pass the same checks for duplicates.
error::Checked<void> EditRun::references() {
  std::string removed_id;
  if (const auto& id = edit_.remove_reference) {
    const std::string message = "Reference " + *id + " is not in this ticket";
    auto found = std::find_if(ticket_.references.begin(), ticket_.references.end(),
                              [&](const Reference& r) { return r.id == *id; });
    if (found == ticket_.references.end()) return refused(message);
    if (!copy_.remove_record(record_markers(RecordKind::kReference), *id)) return refused(message);
    removed_id = *id;
    fields_.push_back(change("references." + *id + ".removed", std::string(found->name()), std::nullopt));
  }

  std::vector<std::pair<Reference, RecordSlot>> adding;
  if (const auto& restore = edit_.restore_reference) {
    TW_CHECKED(validate_timestamp("added_at", restore->added_at));
    error::Checked<std::string> path = stored_reference_path(restore->path);
    if (!path.ok()) return std::move(path).diagnostic();
    // A restored reference keeps its id, its time and who added it, and goes after the named
    // record or to the start. A new one gets a minted id, the current time and the acting actor,
    // and goes to the end.
    adding.emplace_back(Reference{restore->id, *path, restore->added_at, restore->added_by},
                        restore->after ? RecordSlot::after(*restore->after) : RecordSlot::start());
  }
  if (const auto& add = edit_.add_reference) {
    error::Checked<std::string> path = stored_reference_path(*add);
    if (!path.ok()) return std::move(path).diagnostic();
    adding.emplace_back(Reference{mint_id(kReferenceIdPrefix), *path, std::string(now_), actor_}, RecordSlot::end());
  }

  // The ticket's references without the removed one, then those this edit adds.
  std::vector<const Reference*> present;
  for (const Reference& reference : ticket_.references) {
    if (reference.id != removed_id) present.push_back(&reference);
  }
  for (const auto& [reference, slot] : adding) {
    // Each addition is compared with the ones made before it too. Restoring a path and adding the
    // same path in one edit is refused at the second.
    for (const Reference* other : present) {
      if (other->id == reference.id) return refused("Reference " + reference.id + " is already in this ticket");
      if (other->path == reference.path) return refused("This ticket already references " + reference.path);
    }
    if (!copy_.insert_record(record_markers(RecordKind::kReference), slot, render_reference(reference))) {
      return slot_missing(slot, "Reference");
    }
    // From here on the new reference counts as present, which is what catches a duplicate within
    // the edit.
    present.push_back(&reference);
    additions_.push_back({"reference", reference.id});
    fields_.push_back(change("references." + reference.id + ".added", std::nullopt, std::string(reference.name())));
  }
  return {};
}

// Ownership and old text come from the original activity, so an edit and a removal of the same
// comment both find it. Neither produces an activity record.
error::Checked<void> EditRun::comments() {
  std::optional<std::pair<std::string, std::string>> edited;  // event id, new text
  if (const auto& edit = edit_.edit_comment) {
    error::Checked<std::string> text = comment_text(edit->text);
    if (!text.ok()) return std::move(text).diagnostic();
    error::Checked<const ActivityEvent*> event = own_comment(ticket_.activity, edit->event_id, actor_);
    if (!event.ok()) return std::move(event).diagnostic();
    const std::string old(event_prose((*event)->body));
    // Saving a comment with its text unchanged, apart from outer white space, writes nothing and
    // leaves its edit time alone.
    if (old != *text) {
      if (!copy_.set_comment_body(edit->event_id, *text, now_)) {
        return refused("Comment " + edit->event_id + " is not in this ticket");
      }
      comments_.push_back(change("comment." + edit->event_id + ".edited", old, *text));
      edited.emplace(edit->event_id, *text);
    }
  }
  if (const auto& id = edit_.remove_comment) {
    error::Checked<const ActivityEvent*> event = own_comment(ticket_.activity, *id, actor_);
    if (!event.ok()) return std::move(event).diagnostic();
    // If this edit also changed the comment, the removal reports the new text. The two changes
    // then follow on from each other: old to new, then new to nothing.
    std::string text = edited && edited->first == *id ? edited->second : std::string(event_prose((*event)->body));
    if (!copy_.remove_activity_record(*id)) return refused("Comment " + *id + " is not in this ticket");
    comments_.push_back(change("comment." + *id + ".removed", std::move(text), std::nullopt));
  }
  if (const auto& restore = edit_.restore_comment) {
    error::Checked<std::string> text = comment_text(restore->text);
    if (!text.ok()) return std::move(text).diagnostic();
    TW_CHECKED(restorable(*restore, now_));
    std::optional<std::string_view> edited_at;
    if (restore->edited_at) edited_at = *restore->edited_at;
    std::string record =
        render_event(false, EventKind::kComment, restore->occurred_at, edited_at, {}, actor_, "commented", *text);
    // render_event returns just the text, so the id it minted is read back from there. The
    // restored comment keeps its written time but has a new id.
    additions_.push_back({"activity record", event_id_in(record)});
    copy_.append_activity(record);
    comments_.push_back(change("comment.restored", std::nullopt, *text));
  }
  return {};
}

// Changed fields give one update record, with the comment as its body if there is one. A comment
// alone gives a comment record and leaves updated_at as it was. Changes to older comments alone
// give no record, and an edit that changed nothing is refused. It has to run after the other
// parts, as it renders fields_ as they stand.
error::Checked<void> EditRun::edit_record() {
  std::optional<std::string> comment;
  if (edit_.comment) {
    comment = std::string(support::trim(*edit_.comment));
    // A blank comment refuses the edit even when fields have changed, and is not dropped silently.
    if (comment->empty()) return refused("A comment needs text");
  }
  std::string record;
  if (!fields_.empty()) {
    copy_.front_matter.set_scalar("updated_at", now_);
    record = render_event(false, EventKind::kUpdate, now_, std::nullopt, fields_, actor_, "updated this ticket",
                          comment.value_or(""));
  } else if (comment) {
    record = render_event(false, EventKind::kComment, now_, std::nullopt, {}, actor_, "commented", *comment);
  } else if (comments_.empty()) {
    return refused("The ticket already matches this edit; nothing was written");
  } else {
    return {};
  }
  additions_.push_back({"activity record", event_id_in(record)});
  copy_.append_activity(record);
  return {};
}

// A record left open in the file runs to its end and holds every heading
// after it. Adding a section whose heading is already in there would put a
// second one after it, inside the same record, on every edit.
error::Checked<void> EditRun::no_swallowed_sections() const {
  if (!original_.unclosed_record) return {};
  const UnclosedRecord& open = *original_.unclosed_record;
  // The original is searched and not the copy, so that the headings found are those the file
  // already had and the section just added does not match itself.
  const std::string text = original_.render();
  const std::vector<std::string_view> lines = body_lines(text);
  for (ChunkKind kind :
       {ChunkKind::kChecklist, ChunkKind::kAttachments, ChunkKind::kReferences, ChunkKind::kActivity}) {
    // Only a kind of section that this edit added can repeat a swallowed heading; the other kinds
    // are passed over.
    if (count_sections(copy_.chunks, kind) <= count_sections(original_.chunks, kind)) continue;
    for (size_t i = open.line > 0 ? open.line - 1 : 0; i < lines.size(); ++i) {
      if (section_heading(lines[i]) != kind) continue;
      const RecordMarkers& markers = record_markers(open.kind);
      return refused("This edit would add a " + std::string(heading_of(kind)) +
                     " section, but the ticket already has one inside the " + std::string(markers.word) +
                     " record left open at line " + std::to_string(open.line) + ". Close that record with a " +
                     std::string(markers.closing) + " line and try again.");
    }
  }
  return {};
}

// An addition that the written text does not read back, and why: a record
// left open in the file, or a code fence that no later line closes, holds
// everything after it as its own text. The fence named is the file's own
// when it has one (its line is the one the user sees), else the one the
// edit's new text opens.
std::optional<Diagnostic> EditRun::lost_addition(const TicketDocument& written) const {
  const Ticket& ticket = written.ticket;
  // Generic because the record types differ. Checklist ids are optional, so the id searched for
  // there is wrapped in an optional to match.
  auto has = [](const auto& records, const auto& id) {
    return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.id == id; });
  };
  for (const Addition& addition : additions_) {
    // The words must be the same as those used where additions_ is filled. A word with no branch
    // here leaves found false, and the edit is refused as lost.
    bool found = false;
    if (addition.what == "activity record") found = has(ticket.activity, addition.id);
    if (addition.what == "checklist item") found = has(ticket.checklist, std::optional<std::string>(addition.id));
    if (addition.what == "reference") found = has(ticket.references, addition.id);
    if (addition.what == "attachment") found = has(ticket.attachments, addition.id);
    if (found) continue;
    std::string message = "Refusing to write a ticket this build cannot read back: the " + std::string(addition.what) +
                          " " + addition.id + " this edit adds ";
    if (original_.unclosed_record) {
      message += "would fall inside the " + std::string(record_markers(original_.unclosed_record->kind).word) +
                 " record left open at line " + std::to_string(original_.unclosed_record->line);
    } else if (const std::optional<UnclosedFence>& fence =
                   original_.unclosed_fence ? original_.unclosed_fence : written.unclosed_fence) {
      message += "would fall inside the code fence " + fence->marker + " opened at line " +
                 std::to_string(fence->line) + ", which no later line closes. Close it with a " + fence->marker +
                 " line and try again.";
    } else {
      message += "does not read back";
    }
    return refused(std::move(message));
  }
  return std::nullopt;
}

// Any step may refuse, and the original is untouched when one does. edit_record() comes after the
// parts whose changes it renders, and the section check after it, because the record can itself
// add an Activity section.
error::Checked<AppliedEdit> EditRun::run() {
  if (edit_.asks_nothing()) return refused("An edit has to change something");
  TW_CHECKED(check_edit_texts(edit_));
  TW_CHECKED(front_matter());
  TW_CHECKED(description());
  TW_CHECKED(checklist());
  TW_CHECKED(attachments());
  TW_CHECKED(references());
  TW_CHECKED(comments());
  TW_CHECKED(edit_record());
  TW_CHECKED(no_swallowed_sections());

  // A body written after a closing delimiter that ended the file must start
  // on a line of its own.
  if (!copy_.chunks.empty()) {
    // A file ending in its closing delimiter without a line feed would otherwise have the first
    // chunk run on in the same line. With no chunks the delimiter stays as it was.
    if (!copy_.closing_delimiter.empty() && !copy_.closing_delimiter.ends_with('\n')) copy_.closing_delimiter += '\n';
  }

  AppliedEdit applied;
  applied.text = copy_.render();
  // Reading the text back is the final test of the edit, and the parsed document is also what the
  // caller receives, so the document and the text returned agree.
  error::Checked<TicketDocument> parsed = TicketDocument::parse(applied.text, ticket_.key);
  if (!parsed.ok()) {
    return refused("Refusing to write a ticket this build cannot read back: " + parsed.diagnostic().display());
  }
  if (std::optional<Diagnostic> lost = lost_addition(*parsed)) return *std::move(lost);
  // A reserved heading in a description starts a section when read back, which cuts the
  // description short. Comparing the two trimmed texts finds that without searching for headings
  // here.
  if (edit_.description && parsed->ticket.description != support::trim(*edit_.description)) {
    return refused("A description cannot contain a reserved heading (" + joined(reserved_headings()) +
                   "), because that starts a section. Indent it or wrap it in a code fence.");
  }
  // Field changes come first and comment changes after them, whatever order the request had.
  // Moving fields_ out is safe to do only now, after the record has been rendered from it.
  applied.changes = std::move(fields_);
  applied.changes.insert(applied.changes.end(), comments_.begin(), comments_.end());
  applied.document = std::move(*parsed);
  return applied;
}

}  // namespace

// Returns the trimmed text, so callers compare and store the same form.
error::Checked<std::string> comment_text(std::string_view text) {
  const std::string_view trimmed = support::trim(text);
  if (trimmed.empty()) return refused("A comment needs text");
  return std::string(trimmed);
}

// Returns an index into the span it was given. Items without an id are passed over and so cannot
// be named, and if an id occurs twice the first item is taken.
error::Checked<size_t> checklist_position(std::span<const ChecklistItem> checklist, std::string_view item_id) {
  for (size_t i = 0; i < checklist.size(); ++i) {
    if (checklist[i].id && *checklist[i].id == item_id) return i;
  }
  return refused("Checklist item " + std::string(item_id) + " is not in this ticket");
}

// The pointer refers into the caller's span and lasts no longer than that. Existence is checked
// first, then kind, then author, so an update record is refused as not being a comment whoever
// asks. Of several records with one id, the first is judged.
error::Checked<const ActivityEvent*> own_comment(std::span<const ActivityEvent> activity, std::string_view event_id,
                                                 const Actor& actor) {
  const std::string id(event_id);
  auto found = std::find_if(activity.begin(), activity.end(), [&](const ActivityEvent& e) { return e.id == id; });
  if (found == activity.end()) return refused("Comment " + id + " is not in this ticket");
  if (found->kind != EventKind::kComment) {
    return refused("Activity record " + id +
                   " is not a comment. An entry reporting what happened to a ticket is corrected by a later entry, "
                   "never rewritten.");
  }
  if (!same_actor(found->actor, actor)) return refused("Comment " + id + " is only its author's to change");
  return &*found;
}

// Wants written time, edit time and now in that order, with equal instants allowed. With now at
// 10:00 and a comment written at 09:00, an edit at 09:00 passes, while 08:59 and 10:01 are
// refused.
error::Checked<void> restorable(const CommentRestore& restore, std::string_view now) {
  TW_CHECKED(validate_timestamp("occurredAt", restore.occurred_at));
  const std::optional<support::Instant> occurred = utc_instant(restore.occurred_at);
  const std::optional<support::Instant> current = utc_instant(now);
  // If either instant could not be read as UTC, the comparison is left out and not treated as a
  // failure.
  if (occurred && current && *occurred > *current) {
    return refused("A comment cannot be restored to an instant in the future");
  }
  if (restore.edited_at) {
    TW_CHECKED(validate_timestamp("editedAt", *restore.edited_at));
    const std::optional<support::Instant> edited = utc_instant(*restore.edited_at);
    if (edited && occurred && *edited < *occurred) {
      return refused("A comment cannot have been edited before it was written");
    }
    if (edited && current && *edited > *current) return refused("A comment cannot have been edited in the future");
  }
  return {};
}

// Judges the trimmed id and name but the file as it was given. An empty removed_id means that this
// edit removes nothing.
error::Checked<void> registrable(const AttachmentRegistration& registration, std::span<const Attachment> attachments,
                                 std::string_view removed_id) {
  const Attachment& attachment = registration.attachment;
  const std::string_view id = support::trim(attachment.id);
  if (id.empty() || support::contains_white_space(id)) {
    return refused("An attachment id is one word with no spaces");
  }
  const std::string_view name = support::trim(attachment.name);
  if (name.empty() || name.find('\n') != std::string_view::npos) {
    return refused("An attachment's name is a single non-empty line");
  }
  constexpr std::string_view kFolder = "attachments/";
  const std::string_view file = attachment.file;
  // The part after the folder must be a single name: "attachments/a.png" leaves "a.png" and
  // passes, while "attachments/sub/a.png" is refused for its slash and "attachments/.." for its
  // name. Without the prefix, rest is empty and the file is refused as well.
  const std::string_view rest = file.starts_with(kFolder) ? file.substr(kFolder.size()) : std::string_view();
  if (!file.starts_with(kFolder) || rest.empty() || rest == ".." ||
      rest.find_first_of("/\\\n") != std::string_view::npos) {
    return refused("An attachment's file is a name directly inside attachments/; found " + std::string(file));
  }
  TW_CHECKED(validate_timestamp("added_at", attachment.added_at));
  // Both the id and the file must be unused among the attachments that remain; two of them may
  // share a name. The removed one is skipped so that its replacement can take over either.
  for (const Attachment& other : attachments) {
    if (!removed_id.empty() && other.id == removed_id) continue;
    if (other.id == id) return refused("Attachment " + std::string(id) + " is already registered in this ticket");
    if (other.file == file) {
      return refused(std::string(file) + " is already registered in this ticket as " + other.id);
    }
  }
  return {};
}

// Only a slot after a named record can say which record was missing; for the start and end slots
// there is no id to report.
Diagnostic slot_missing(const RecordSlot& slot, std::string_view what) {
  if (slot.kind() == RecordSlot::Kind::kAfter) {
    return refused(std::string(what) + " " + slot.id() + " is not in this ticket to restore after");
  }
  return refused(std::string(what) + " could not be placed in this ticket");
}

// Leaves the document as it is. The run is a temporary that lives until the end of the statement,
// so its references to the arguments stay valid throughout.
error::Checked<AppliedEdit> TicketDocument::apply_as(const TicketEdit& edit, std::string_view now,
                                                     const Actor& actor) const {
  return EditRun(*this, edit, now, actor).run();
}

}  // namespace tarnwick::core::ticket
