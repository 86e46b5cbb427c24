// Generated edits on every readable ticket of the corpus: an edit is either
// refused or written so that the file reads back to exactly what was asked,
// with one event that lists exactly the changed fields, and every block and
// section the edit had no business with left byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "core/ticket/apply.h"
#include "core/ticket/body.h"
#include "support/utf8.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::ticket {
namespace {

// Every edit is applied at this time. check_applied depends on it twice: it finds the edit's own
// event by this occurred_at and expects updated_at to equal it after a field change. It must stay
// later than the 2029 time of the generated comment restore, which may not lie in the future.
constexpr std::string_view kNow = "2030-01-01T00:00:00.000Z";

// Draws each part of an edit independently, so one edit can mix values that fit with values that
// do not. The same seed and ticket give the same edit, but the draws form one sequence: a new draw
// in the middle changes everything drawn after it for every seed.
class EditGenerator {
 public:
  explicit EditGenerator(uint32_t seed) : random_(seed) {}

  TicketEdit next(const Ticket& ticket, const Actor& actor) {
    TicketEdit edit;
    if (chance(4)) edit.title = pick<std::string>({ticket.title, " " + ticket.title + " ", "A new title", "", "x\ny"});
    if (chance(4)) edit.status = Status::kAll[below(6)];
    if (chance(4)) edit.priority = Priority::kAll[below(6)];
    if (chance(5)) {
      std::vector<std::string> labels;
      // Each label is kept with a chance of one in two, so the list can come out empty, which is
      // still a request and not the same as leaving labels unset. The label "true" would read as a
      // boolean in YAML if written without quotes.
      for (const char* label : {"ui", "auth", "bug", "true"}) {
        if (chance(2)) labels.emplace_back(label);
      }
      edit.labels = labels;
    }
    if (chance(6))
      edit.rank = chance(2) ? ClearableText::removal() : ClearableText::set("a" + std::to_string(below(3)));
    if (chance(6)) edit.type = chance(2) ? ClearableText::removal() : ClearableText::set(" feature ");
    // February 30 is no calendar date, so a third of the due dates drawn here name a day that does
    // not exist.
    if (chance(6)) edit.due = chance(3) ? ClearableText::set("2026-02-30") : ClearableText::set("2026-10-01");
    if (chance(8)) edit.estimate = ClearableText::removal();
    if (chance(6)) edit.archived = chance(2);
    if (chance(6))
      edit.description =
          pick<std::string>({ticket.description, "", "New text.\n\nTwo paragraphs.", "Bad\n## Checklist"});
    // The emptiness test must come first, because below(0) has no valid range. It also means that
    // an empty checklist uses up no draw.
    if (!ticket.checklist.empty() && chance(3)) {
      const ChecklistItem& item = ticket.checklist[below(ticket.checklist.size())];
      if (item.id) edit.checklist.push_back({*item.id, chance(2)});
    }
    if (ticket.checklist.size() > 1 && chance(5)) {
      const ChecklistItem& item = ticket.checklist[below(ticket.checklist.size())];
      // Both draws can hit the same item, so an edit may ask to move an item after itself.
      const ChecklistItem& after = ticket.checklist[below(ticket.checklist.size())];
      if (item.id) edit.move_checklist_item = ChecklistMove{*item.id, chance(3) ? std::nullopt : after.id};
    }
    if (!ticket.checklist.empty() && chance(6)) {
      const ChecklistItem& item = ticket.checklist[below(ticket.checklist.size())];
      if (item.id) edit.edit_checklist_item = ChecklistTextEdit{*item.id, "renamed item"};
    }
    if (!ticket.checklist.empty() && chance(8)) {
      const ChecklistItem& item = ticket.checklist[below(ticket.checklist.size())];
      // This can name the item that the same edit toggles, moves or renames, so such combinations
      // are covered too.
      if (item.id) edit.remove_checklist_item = *item.id;
    }
    if (chance(5)) edit.add_checklist_items = {"added one", " added two "};
    if (chance(4)) edit.comment = pick<std::string>({"A comment.", "  ", "Two\n\nparagraphs"});
    std::vector<const ActivityEvent*> own;
    for (const ActivityEvent& event : ticket.activity) {
      // The same ownership rule as own_comment: type and id count, the name does not. The pointers
      // lead into ticket.activity and are used only within this call.
      if (event.kind == EventKind::kComment && event.actor.type == actor.type && event.actor.id == actor.id) {
        own.push_back(&event);
      }
    }
    if (!own.empty() && chance(4)) edit.edit_comment = CommentTextEdit{own[below(own.size())]->id, "Edited."};
    if (!own.empty() && chance(6)) edit.remove_comment = own[below(own.size())]->id;
    // Dated before kNow, which lets check_applied tell the restored comment from the event of the
    // edit itself.
    if (chance(8)) edit.restore_comment = CommentRestore{"Restored.", "2029-01-01T00:00:00Z", std::nullopt};
    if (chance(5)) edit.add_reference = pick<std::string>({"docs/plan.md", "docs/auth/sessions.md", "../out.md"});
    if (!ticket.references.empty() && chance(6)) edit.remove_reference = ticket.references[0].id;
    if (!ticket.attachments.empty() && chance(6)) edit.remove_attachment = ticket.attachments[0].id;
    return edit;
  }

 private:
  // True once in one_in draws on average: chance(4) draws from 0 to 3 and is true only for 0.
  bool chance(uint32_t one_in) { return below(one_in) == 0; }
  // Both bounds of the distribution are inclusive, hence n - 1. n must be at least 1, since 0 - 1
  // wraps to the largest size_t and the result would be no valid index.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  template <typename T>
  T pick(std::initializer_list<T> values) {
    return *(values.begin() + below(values.size()));
  }

  std::mt19937 random_;
};

std::string without_final_line_feeds(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text);
}

// Returns one text for each chunk of the kind, in document order, so the size of the result also
// counts the sections. Final line feeds are dropped because the spacing before a following section
// may change when one is added or removed.
std::vector<std::string> sections(const TicketDocument& document, ChunkKind kind) {
  std::vector<std::string> texts;
  for (const Chunk& chunk : document.chunks) {
    // A section opened first gives the body a blank line of its own.
    if (chunk.kind == ChunkKind::kDescription && support::is_blank(chunk.text)) continue;
    if (chunk.kind == kind) texts.push_back(without_final_line_feeds(chunk.text));
  }
  return texts;
}

// A checklist line that the missing-ids pass gives an id.
bool has_line_without_id(const TicketDocument& document) {
  for (const Chunk& chunk : document.chunks) {
    if (chunk.kind != ChunkKind::kChecklist) continue;
    for (std::string_view line : body_lines(chunk.text)) {
      std::optional<ChecklistItem> item = parse_checklist_line(line);
      // A line that holds the start of an id marker but yields no id does not count, so such a
      // line alone does not exempt the checklist from the byte comparison.
      if (item && !item->id && line.find("<!-- tarnwick:item=") == std::string_view::npos) return true;
    }
  }
  return false;
}

// The front-matter keys whose blocks may differ after the edit. A key counts as soon as the edit
// names it, even when the value asked for equals the old one. updated_at is always included
// because any field change rewrites it.
std::set<std::string> touched_keys(const TicketEdit& edit) {
  std::set<std::string> keys = {"updated_at"};
  if (edit.title) keys.insert("title");
  if (edit.status) keys.insert("status");
  if (edit.priority) keys.insert("priority");
  if (edit.labels) keys.insert("labels");
  if (edit.rank.is_change()) keys.insert("rank");
  if (edit.type.is_change()) keys.insert("type");
  if (edit.due.is_change()) keys.insert("due");
  if (edit.start.is_change()) keys.insert("start");
  if (edit.estimate.is_change()) keys.insert("estimate");
  if (edit.archived) keys.insert("archived_at");
  return keys;
}

// The ASSERT macros leave only this function, so the caller has to look for failures itself before
// it goes on.
void check_applied(const TicketDocument& before, const TicketEdit& edit, const Actor& actor,
                   const AppliedEdit& applied) {
  const Ticket& old = before.ticket;
  const Ticket& now = applied.document.ticket;
  error::Checked<TicketDocument> again = TicketDocument::parse(applied.text, old.key);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->ticket, now);

  // The fields read back as asked.
  if (edit.title) {
    EXPECT_EQ(now.title, support::trim(*edit.title));
  }
  if (edit.status) {
    EXPECT_EQ(now.status, *edit.status);
  }
  if (edit.priority) {
    EXPECT_EQ(now.priority, *edit.priority);
  }
  if (edit.labels) {
    EXPECT_EQ(now.labels, *edit.labels);
  }
  if (edit.rank.is_removal()) {
    EXPECT_FALSE(now.rank.has_value());
  }
  if (edit.rank.is_set()) {
    EXPECT_EQ(now.rank, edit.rank.value());
  }
  if (edit.type.is_removal()) {
    EXPECT_FALSE(now.type.has_value());
  }
  if (edit.type.is_set()) {
    EXPECT_EQ(now.type, std::string(support::trim(edit.type.value())));
  }
  if (edit.due.is_set()) {
    EXPECT_EQ(now.due, edit.due.value());
  }
  if (edit.estimate.is_removal()) {
    EXPECT_FALSE(now.estimate.has_value());
  }
  if (edit.archived) {
    // The edit carries only a yes or no while the ticket stores a time, so only the presence of
    // archived_at can be compared.
    EXPECT_EQ(now.archived_at.has_value(), *edit.archived);
  }
  if (edit.description) {
    EXPECT_EQ(now.description, support::trim(*edit.description));
  }
  for (const ChecklistToggle& toggle : edit.checklist) {
    for (const ChecklistItem& item : now.checklist) {
      // A toggled item that the same edit removes matches nothing here and passes unchecked.
      if (item.id == toggle.item_id) {
        EXPECT_EQ(item.checked, toggle.checked);
      }
    }
  }
  for (const ChecklistItem& item : now.checklist) EXPECT_TRUE(item.id.has_value());

  // Exactly one new event, unless the edit only changed comments.
  std::set<std::string> old_ids;
  // New events are recognised by id, not by position, because a removed comment shifts the events
  // after it.
  for (const ActivityEvent& event : old.activity) old_ids.insert(event.id);
  std::vector<const ActivityEvent*> added;
  for (const ActivityEvent& event : now.activity) {
    if (!old_ids.contains(event.id)) added.push_back(&event);
  }
  std::vector<FieldChange> field_changes;
  for (const FieldChange& change : applied.changes) {
    if (!change.field.starts_with("comment.")) field_changes.push_back(change);
  }
  const size_t restored = edit.restore_comment ? 1 : 0;
  // The whole "or" is the condition of the ternary. A restore together with a new comment gives 1
  // + 1 = 2 new events; an edit that only rewrites an old comment gives 0 + 0.
  const size_t edit_events = !field_changes.empty() || edit.comment ? 1 : 0;
  ASSERT_EQ(added.size(), restored + edit_events);
  if (edit_events == 1) {
    const ActivityEvent* event = nullptr;
    for (const ActivityEvent* candidate : added) {
      if (candidate->occurred_at == kNow) event = candidate;
    }
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->changes, field_changes);
    // A comment sent along with field changes travels in the update event; only a comment without
    // them makes a comment event.
    EXPECT_EQ(event->kind, field_changes.empty() ? EventKind::kComment : EventKind::kUpdate);
    EXPECT_EQ(event->actor, actor);
  }
  EXPECT_EQ(now.updated_at, field_changes.empty() ? old.updated_at : std::string(kNow));

  // Untouched front-matter blocks and sections keep their bytes.
  const std::set<std::string> keys = touched_keys(edit);
  for (const yaml::Block& block : before.front_matter.blocks()) {
    if (block.key && keys.contains(*block.key)) continue;
    // A block without a key cannot be looked up, so it is compared with the first block of the new
    // front matter.
    const yaml::Block* kept =
        block.key ? applied.document.front_matter.find(*block.key) : &applied.document.front_matter.blocks().front();
    ASSERT_NE(kept, nullptr) << block.text;
    EXPECT_EQ(kept->text, block.text);
  }
  if (!edit.description) {
    EXPECT_EQ(sections(applied.document, ChunkKind::kDescription), sections(before, ChunkKind::kDescription));
  }
  // A line without an id counts as touched even when the edit asks nothing of the checklist,
  // because it is given an id on the way.
  const bool checklist_touched = !edit.checklist.empty() || edit.move_checklist_item || edit.edit_checklist_item ||
                                 edit.remove_checklist_item || edit.restore_checklist_item ||
                                 !edit.add_checklist_items.empty() || has_line_without_id(before);
  if (!checklist_touched) {
    EXPECT_EQ(sections(applied.document, ChunkKind::kChecklist), sections(before, ChunkKind::kChecklist));
  }
  if (!edit.remove_attachment && !edit.attachment_registration) {
    EXPECT_EQ(sections(applied.document, ChunkKind::kAttachments), sections(before, ChunkKind::kAttachments));
  }
  if (!edit.add_reference && !edit.remove_reference && !edit.restore_reference) {
    EXPECT_EQ(sections(applied.document, ChunkKind::kReferences), sections(before, ChunkKind::kReferences));
  }
  if (!edit.edit_comment && !edit.remove_comment) {
    // The activity only grows at its end.
    const std::vector<std::string> old_activity = sections(before, ChunkKind::kActivity);
    const std::vector<std::string> new_activity = sections(applied.document, ChunkKind::kActivity);
    if (!old_activity.empty()) {
      ASSERT_EQ(new_activity.size(), old_activity.size());
      // Works as a prefix test because sections() has cut the final line feeds off the old text.
      // New records may go only into the first activity section; the later ones must stay equal.
      EXPECT_TRUE(new_activity[0].starts_with(old_activity[0]));
      for (size_t i = 1; i < old_activity.size(); ++i) EXPECT_EQ(new_activity[i], old_activity[i]);
    }
  }
}

TEST(ApplyCorpusTest, GeneratedEditsAreRefusedOrReadBackAsAsked) {
  const std::filesystem::path folder = tarnwick::testing::source_path("tests/testdata/tickets");
  const Actor actors[] = {Actor::local(), Actor::agent("scout-7", "Scout")};
  size_t applied_count = 0;
  size_t refused_count = 0;
  // Runs on across files instead of restarting, so no two rounds share a seed. Odd seeds act as
  // the agent and even ones as the local actor, which gives each file 30 rounds of both.
  uint32_t seed = 1;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".md") continue;
    const std::string text = tarnwick::testing::read_file(entry.path());
    error::Checked<TicketDocument> document = TicketDocument::parse(text, "TW-7k");
    if (!document.ok()) continue;
    for (int round = 0; round < 60; ++round, ++seed) {
      SCOPED_TRACE(entry.path().filename().string() + " seed " + std::to_string(seed));
      EditGenerator generator(seed);
      const Actor& actor = actors[seed % 2];
      const TicketEdit edit = generator.next(document->ticket, actor);
      error::Checked<AppliedEdit> applied = document->apply_as(edit, kNow, actor);
      // One parsed document serves all 60 rounds, so an edit that leaked into it, even a refused
      // one, would spoil the rounds that follow.
      EXPECT_EQ(document->render(), text);
      if (!applied.ok()) {
        EXPECT_EQ(applied.diagnostic().code, ErrorCode::kParseFailed);
        ++refused_count;
        continue;
      }
      ++applied_count;
      check_applied(*document, edit, actor, *applied);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Both outcomes are exercised.
  EXPECT_GT(applied_count, 100u);
  // Guards against a run that passes because hardly anything was tried. Both limits together need
  // at least 101 + 51 = 152 rounds, which takes three readable tickets at 60 rounds each.
  EXPECT_GT(refused_count, 50u);
}

}  // namespace
}  // namespace tarnwick::core::ticket
