// Activity records: reading an Activity section into events, the order a
// ticket keeps its activity in, and writing an event record.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ticket/records.h"
#include "core/ticket/value_checks.h"
#include "core/yaml/plain_block.h"
#include "core/yaml/reader.h"
#include "core/yaml/scalar.h"
#include "support/time.h"
#include "support/utf8.h"

namespace tarnwick::core::ticket {

// The slower reading of one entry of the changes list: its keys, and which of them may be absent,
// must stay in step with take_changes.
std::optional<Diagnostic> read_value(const yaml::Node& node, ChangeHeader& out) {
  yaml::StructReader reader(node, "ChangeHeader");
  reader.required("field", out.field).optional("from", out.from).optional("to", out.to);
  return reader.finish();
}

namespace {

// Both StructReader paths of read_event_header declare their fields here, so they accept the same
// headers. A key added here belongs in take_event's list too, or the two readings part.
void declare_event_fields(yaml::StructReader& reader, EventHeader& out) {
  reader.required("id", out.id)
      .required("kind", out.kind)
      .required("occurred_at", out.occurred_at)
      .optional("edited_at", out.edited_at)
      .required("actor", out.actor)
      .optional("changes", out.changes);
}

// Reading an event header straight off its plain tree when every value has
// the type its field wants, which is how the system writes them: what the
// StructReader would give over the same text, without building its Node
// tree or setting a reader up per field and per nested mapping. Each
// returns false at the first thing the StructReader might refuse (a value
// of another type, a required key missing), leaving `out` half filled: the
// caller then lets the StructReader read the text and name the fault.

bool take_actor(const yaml::PlainTree& tree, uint32_t node, ActorHeader& out) {
  static constexpr std::string_view kKeys[] = {"type", "id", "name"};
  uint32_t found[std::size(kKeys)] = {};
  // Index 0 is the tree's root, which is never the value of a key, so it doubles as "key absent".
  // The actor is required, hence 0 fails here and the StructReader gets to report it.
  return node != 0 && yaml::find_plain_fields(tree, node, kKeys, found) &&
         yaml::read_plain_text(tree, found[0], out.type) && yaml::read_plain_optional_text(tree, found[1], out.id) &&
         yaml::read_plain_optional_text(tree, found[2], out.name);
}

// The optional list of changes: absent keeps `out`, null empties it.
bool take_changes(const yaml::PlainTree& tree, uint32_t node, std::vector<ChangeHeader>& out) {
  if (node == 0) return true;
  // The list may hold entries the caller put there; a list in the text replaces them rather than
  // adding to them.
  out.clear();
  if (tree.at(node).is_null()) return true;
  if (tree.at(node).kind != yaml::NodeKind::kSequence) return false;
  static constexpr std::string_view kKeys[] = {"field", "from", "to"};
  // Items are chained by index through next, and 0 ends the chain, so an empty sequence leaves
  // `out` empty and succeeds.
  for (uint32_t item = tree.at(node).first; item != 0; item = tree.at(item).next) {
    uint32_t found[std::size(kKeys)] = {};
    // The entry is added before it is read, so a failure leaves a partial one behind;
    // read_event_header fills a copy for that reason.
    ChangeHeader& change = out.emplace_back();
    if (!yaml::find_plain_fields(tree, item, kKeys, found) || !yaml::read_plain_text(tree, found[0], change.field) ||
        !yaml::read_plain_optional_text(tree, found[1], change.from) ||
        !yaml::read_plain_optional_text(tree, found[2], change.to)) {
      return false;
    }
  }
  return true;
}

bool take_event(const yaml::PlainTree& tree, EventHeader& out) {
  // The order matters: found[i] holds the node of kKeys[i], and the reads below pick their values
  // by position.
  static constexpr std::string_view kKeys[] = {"id", "kind", "occurred_at", "edited_at", "actor", "changes"};
  uint32_t found[std::size(kKeys)] = {};
  return yaml::find_plain_fields(tree, 0, kKeys, found) && yaml::read_plain_text(tree, found[0], out.id) &&
         yaml::read_plain_text(tree, found[1], out.kind) && yaml::read_plain_text(tree, found[2], out.occurred_at) &&
         yaml::read_plain_optional_text(tree, found[3], out.edited_at) && take_actor(tree, found[4], out.actor) &&
         take_changes(tree, found[5], out.changes);
}

}  // namespace

// Answers nothing on success, else the fault's message. A plain block is first read straight off
// its tree, then through the StructReader if that fails; any other header goes to
// read_record_header.
std::optional<std::string> read_event_header(std::string_view header, EventHeader& out) {
  // A header in the plain block shape also passes the subset check.
  if (std::optional<yaml::PlainTree> tree = yaml::PlainTree::read(header)) {
    // The quick reading works on a copy, so that when it stops halfway the StructReader still
    // starts from the caller's untouched values.
    EventHeader quick = out;
    if (take_event(*tree, quick)) {
      out = std::move(quick);
      return std::nullopt;
    }
    // The tree already read is turned into nodes, so the text is not parsed a second time to name
    // the fault.
    const yaml::Node node = tree->to_node();
    yaml::StructReader reader(node, "EventHeader");
    declare_event_fields(reader, out);
    if (std::optional<Diagnostic> fault = reader.finish()) return std::move(fault->message);
    return std::nullopt;
  }
  return read_record_header(header, "EventHeader",
                            [&out](yaml::StructReader& reader) { declare_event_fields(reader, out); });
}

namespace {

// Why an event record is refused, or the event it gives.
error::Checked<ActivityEvent> read_event(RawRecord record) {
  // Holds the record by reference for its line number, so every refusal points at the record in
  // the ticket. The first fault found is the one reported.
  auto refused = [&record](std::string reason) {
    return Diagnostic::parse_failed("An activity record is invalid: " + reason, record.line);
  };
  EventHeader header;
  if (std::optional<std::string> fault = read_event_header(record.header, header)) return refused(std::move(*fault));
  // Trimming serves the check alone: an id of nothing but blanks is refused, while any other is
  // stored with its spaces as written.
  if (support::trim(header.id).empty()) return refused("id must not be empty");
  if (std::optional<std::string> fault = record_time_fault("occurred_at", header.occurred_at)) {
    return refused(std::move(*fault));
  }
  if (header.edited_at) {
    if (std::optional<std::string> fault = record_time_fault("edited_at", *header.edited_at)) {
      return refused(std::move(*fault));
    }
  }
  error::Checked<Actor> actor = std::move(header.actor).into_actor();
  if (!actor.ok()) return refused(std::move(actor).diagnostic().message);

  ActivityEvent event;
  event.id = std::move(header.id);
  // The kind is the one required text with no check of its own here: whatever the header says is
  // handed to from_text.
  event.kind = EventKind::from_text(header.kind);
  event.occurred_at = std::move(header.occurred_at);
  event.edited_at = std::move(header.edited_at);
  event.actor = std::move(*actor);
  event.changes.reserve(header.changes.size());
  for (ChangeHeader& change : header.changes) {
    event.changes.push_back({std::move(change.field), std::move(change.from), std::move(change.to)});
  }
  event.body = std::move(record.body);
  return event;
}

// A time that does not parse counts as a default Instant, so two such events tie on time and are
// ordered by their ids.
support::Instant occurrence(std::string_view occurred_at) {
  std::optional<support::DateTime> time = support::parse_rfc3339(occurred_at);
  return time ? time->instant() : support::Instant{};
}

}  // namespace

// Appends to both lists in the order of the text, without sorting. A refused record becomes one
// diagnostic and the reading goes on, so one bad record does not cost the ticket its others.
void collect_activity(std::string_view text, uint32_t first_line, std::vector<ActivityEvent>& activity,
                      std::vector<Diagnostic>& diagnostics) {
  for (RawRecord& record : collect_raw_records(text, first_line, record_markers(RecordKind::kEvent), diagnostics)) {
    error::Checked<ActivityEvent> event = read_event(std::move(record));
    if (event.ok()) {
      activity.push_back(std::move(*event));
    } else {
      diagnostics.push_back(std::move(event).diagnostic());
    }
  }
}

// Compares instants, not the written text: 10:00+02:00 and 08:00Z tie, and the ids then decide.
// sort_activity repeats this order by hand, so a change to one must be made in the other.
int compare_activity(const ActivityEvent& a, const ActivityEvent& b) {
  const auto by_time = occurrence(a.occurred_at) <=> occurrence(b.occurred_at);
  if (by_time != 0) return by_time < 0 ? -1 : 1;
  // std::string compares its bytes as unsigned char, a prefix first.
  const int by_id = a.id.compare(b.id);
  // compare may answer any negative or positive number; callers get exactly -1, 0 or 1.
  return by_id < 0 ? -1 : (by_id > 0 ? 1 : 0);
}

void sort_activity(std::vector<ActivityEvent>& activity) {
  // compare_activity's order with each time read once rather than at every
  // comparison: by instant, then by the bytes of the ids, stable.
  struct Keyed {
    support::Instant at;
    // The event's place in `activity`, which must stay unmoved until the sort is done, since the
    // comparison reads ids through it.
    size_t index;
  };
  std::vector<Keyed> keys;
  keys.reserve(activity.size());
  bool sorted = true;
  for (size_t i = 0; i < activity.size(); ++i) {
    keys.push_back({occurrence(activity[i].occurred_at), i});
    if (i > 0) {
      const Keyed& previous = keys[i - 1];
      // Equal neighbours count as in order, because the stable sort would leave them where they
      // are. Lists of no or one event never get here and stay sorted.
      sorted = sorted && (previous.at < keys[i].at ||
                          (previous.at == keys[i].at && activity[i - 1].id.compare(activity[i].id) <= 0));
    }
  }
  if (sorted) return;
  std::stable_sort(keys.begin(), keys.end(), [&activity](const Keyed& a, const Keyed& b) {
    // Must be strictly less, as std::stable_sort requires: two events with the same instant and id
    // are neither before the other.
    if (a.at != b.at) return a.at < b.at;
    return activity[a.index].id.compare(activity[b.index].id) < 0;
  });
  std::vector<ActivityEvent> ordered;
  ordered.reserve(activity.size());
  // Each index occurs once, so each event is moved out once. Instants 3, 1, 2 give the indexes 1,
  // 2, 0, and the events follow in that order.
  for (const Keyed& key : keys) ordered.push_back(std::move(activity[key.index]));
  activity = std::move(ordered);
}

std::string actor_words(const Actor& actor) {
  switch (actor.type) {
    case ActorType::kHuman:
      return "You";
    case ActorType::kAgent:
      // The name is preferred, then the id, then a fixed phrase; a human is "You" whatever name
      // the record carries.
      if (actor.name) return *actor.name;
      if (actor.id) return *actor.id;
      return "An agent";
    case ActorType::kUnknown:
      break;
  }
  return "Unknown actor";
}

// Writes the record in the shape read_event takes apart: opening marker, header fields,
// terminator, a heading with the body under it, closing marker.
std::string render_event(bool example, const EventKind& kind, std::string_view occurred_at,
                         std::optional<std::string_view> edited_at, const std::vector<FieldChange>& changes,
                         const Actor& actor, std::string_view prose, std::string_view body) {
  const RecordMarkers& markers = record_markers(RecordKind::kEvent);
  std::string out;
  out += markers.opening;
  out += '\n';
  out += "id: ";
  // Outside an example every call mints a new id, so rendering the same event twice gives two
  // different records.
  out += example ? std::string(kExampleEventId) : mint_id(kEventIdPrefix);
  out += '\n';
  out += "kind: ";
  out += kind.text();
  out += '\n';
  out += "occurred_at: ";
  out += yaml::encode_scalar(occurred_at);
  out += '\n';
  if (edited_at) {
    out += "edited_at: ";
    out += yaml::encode_scalar(*edited_at);
    out += '\n';
  }
  render_actor_block(out, "actor", actor);
  // An empty list leaves the key out altogether, which the reader takes as no changes.
  if (!changes.empty()) {
    out += "changes:\n";
    for (const FieldChange& change : changes) {
      // The dash sits two spaces in, so from and to need four to line up with field and belong to
      // the same entry.
      out += "  - field: ";
      out += yaml::encode_scalar(change.field);
      out += '\n';
      // An absent value writes no line, while an empty text that is present still does, so the two
      // stay apart when read back.
      if (change.from) {
        out += "    from: ";
        out += yaml::encode_scalar(*change.from);
        out += '\n';
      }
      if (change.to) {
        out += "    to: ";
        out += yaml::encode_scalar(*change.to);
        out += '\n';
      }
    }
  }
  out += kHeaderTerminator;
  out += '\n';
  out += "### ";
  // A line break in an actor's name would split the heading, so the name is put on one line;
  // `prose` goes in as given, so the caller must keep it to one line.
  out += on_one_line(actor_words(actor));
  out += ' ';
  out += prose;
  out += '\n';
  const std::string_view trimmed_body = support::trim(body);
  // A body of nothing but blanks adds neither the separating blank line nor any text, and the
  // heading stands alone.
  if (!trimmed_body.empty()) {
    out += '\n';
    out += trimmed_body;
    out += '\n';
  }
  out += markers.closing;
  out += '\n';
  return out;
}

// Drops the heading render_event writes: "### You commented", a blank line and "Done" give "Done",
// and a heading alone gives nothing. The result points into `body`, which must outlive it.
std::string_view event_prose(std::string_view body) {
  // Only a '#' as the very first byte marks a heading; otherwise the whole body is prose.
  if (!body.starts_with('#')) return support::trim(body);
  const size_t line_feed = body.find('\n');
  if (line_feed == std::string_view::npos) return {};
  return support::trim(body.substr(line_feed + 1));
}

}  // namespace tarnwick::core::ticket
