// The bounded records of a ticket body: activity events, references and
// attachments. Each is a run of whole lines in its section:
//
//   <!-- tarnwick:event            opening marker (anything after it ignored)
//   id: evt_2c7a90d5               header: YAML of the constrained subset
//   ...
//   -->                            header terminator
//   ### You commented              body: Markdown a reader of the file sees
//   <!-- /tarnwick:event -->       closing marker
//
// Lines are compared trimmed of Unicode White_Space. Reading never fails:
// a record that does not read becomes one parse_failed Diagnostic (at the
// header's first line) and is left out of the ticket, its text untouched in
// the file. Writing produces the exact record text the system stores.
//
// TicketDocument::parse hands every section of a body to collect_records in
// body order with one diagnostics list, then sorts the activity with
// sort_activity. All functions are pure text work (mint_id's random source
// aside); any thread may call them.
#ifndef TARNWICK_CORE_TICKET_RECORDS_H_
#define TARNWICK_CORE_TICKET_RECORDS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/error/error.h"
#include "core/ticket/body.h"
#include "core/ticket/ticket.h"
#include "core/ticket/vocabulary.h"

namespace tarnwick::core::yaml {
struct Node;
class StructReader;
}  // namespace tarnwick::core::yaml

namespace tarnwick::core::ticket {

// ---------------------------------------------------------------------------
// One section's records, by the section's kind.

// Reads the records of one section into the ticket: an Activity section's
// events, a Ticket References section's references, an Attachments section's
// attachments, each appended in file order (description and checklist
// sections hold none). Each refused or unfinished record appends one
// Diagnostic to ticket.record_diagnostics: the unfinished record's first,
// then the refused ones in file order. The activity is left in file order:
// sort it with sort_activity once every section is read.
void collect_records(const Chunk& section, Ticket& ticket);

// The same per kind, on a section's text and the file line of its first line.
void collect_activity(std::string_view text, uint32_t first_line, std::vector<ActivityEvent>& activity,
                      std::vector<Diagnostic>& diagnostics);
void collect_references(std::string_view text, uint32_t first_line, std::vector<Reference>& references,
                        std::vector<Diagnostic>& diagnostics);
void collect_attachments(std::string_view text, uint32_t first_line, std::vector<Attachment>& attachments,
                         std::vector<Diagnostic>& diagnostics);

// ---------------------------------------------------------------------------
// The record form.

inline constexpr std::string_view kHeaderTerminator = "-->";

// One complete record before its header is read.
struct RawRecord {
  std::string header;  // the header lines with their line feeds, untrimmed
  std::string body;    // the body lines joined, trimmed at both ends
  uint32_t line = 1;   // file line of the header's first line

  friend bool operator==(const RawRecord&, const RawRecord&) = default;
};

// The complete records of one section in file order. Records do not nest:
// an opening marker inside a record is its text, and only its own closing
// marker ends it. A record still open at the end of the section yields
// nothing and appends "{An activity} record is missing its closing -->
// header terminator" or "... missing its closing {closing marker} marker"
// at its opening marker's line. The record then runs to the end of the body,
// so every line after its marker, a section heading included, is its text:
// that diagnostic is how the ticket says so.
std::vector<RawRecord> collect_raw_records(std::string_view text, uint32_t first_line, const RecordMarkers& markers,
                                           std::vector<Diagnostic>& diagnostics);

// Reads a record header: the constrained YAML subset first, then the typed
// fields `declare` gives to a StructReader named `struct_name`. The result
// is the reason a header does not read (no line: the record's line goes on
// the record's diagnostic).
std::optional<std::string> read_record_header(std::string_view header, std::string_view struct_name,
                                              const std::function<void(yaml::StructReader&)>& declare);

// "{name} must be a UTC RFC 3339 timestamp such as 2026-07-29T00:00:00Z;
// found {value}" when the value is not one, else nothing.
std::optional<std::string> record_time_fault(std::string_view name, std::string_view value);

// ---------------------------------------------------------------------------
// Who made a record.

// `actor` of an event and `added_by` of a reference or an attachment.
struct ActorHeader {
  std::string type;
  std::optional<std::string> id;
  std::optional<std::string> name;

  // "human", "agent" or "unknown" exactly, with id and name as written; else
  // "actor type must be one of human, agent, unknown; found {type}".
  error::Checked<Actor> into_actor() &&;
};
// Read as "struct ActorHeader".
std::optional<Diagnostic> read_value(const yaml::Node& node, ActorHeader& out);

// Appends "added_by:" and the actor's lines ("  type: ", "  id: ", "  name: ",
// id and name only when present and encoded), each ending in a line feed.
void render_actor(std::string& out, const Actor& actor);
// The same block under another key (an event's "actor").
void render_actor_block(std::string& out, std::string_view key, const Actor& actor);

// ---------------------------------------------------------------------------
// Activity.

// One entry of an event's `changes`.
struct ChangeHeader {
  std::string field;
  std::optional<std::string> from;
  std::optional<std::string> to;
};
std::optional<Diagnostic> read_value(const yaml::Node& node, ChangeHeader& out);

// The header of an activity record.
struct EventHeader {
  std::string id;
  std::string kind;
  std::string occurred_at;
  std::optional<std::string> edited_at;
  ActorHeader actor;
  std::vector<ChangeHeader> changes;
};
// Reads an event header as "struct EventHeader" after the subset check;
// the reason it does not read, or nothing.
std::optional<std::string> read_event_header(std::string_view header, EventHeader& out);

// Activity order: by occurrence instant (a time that does not read counts as
// 1970-01-01T00:00:00Z), then by the bytes of the ids. Negative, zero or
// positive like a three-way comparison.
int compare_activity(const ActivityEvent& a, const ActivityEvent& b);
// Stable sort into activity order: the last element is the latest event.
void sort_activity(std::vector<ActivityEvent>& activity);

// The fixed id of the example event.
inline constexpr std::string_view kExampleEventId = "evt_2c7a90d5";

// Writes one activity record, ending with the closing marker's line feed.
// The id is fresh (mint_id "evt"), or kExampleEventId when `example`. The
// heading is "### {actor words} {prose}"; a body that is not blank follows
// it after an empty line, trimmed.
std::string render_event(bool example, const EventKind& kind, std::string_view occurred_at,
                         std::optional<std::string_view> edited_at, const std::vector<FieldChange>& changes,
                         const Actor& actor, std::string_view prose, std::string_view body);

// How a heading names an actor: "You"; an agent's name, else its id, else
// "An agent"; "Unknown actor".
std::string actor_words(const Actor& actor);

// The comment text of an event body: without its first line when the body
// begins with "#" (empty when that is all there is), trimmed.
std::string_view event_prose(std::string_view body);

// Where an event record stands among a section's lines, counted from 0.
struct EventSpan {
  size_t opening = 0;     // the opening marker line
  size_t terminator = 0;  // the header terminator line
  size_t closing = 0;     // the closing marker line

  friend bool operator==(const EventSpan&, const EventSpan&) = default;
};

// The first event record whose header reads and whose id equals `id` byte
// for byte. Every opening marker line starts a new candidate, so a record
// that follows an unfinished one is still found.
std::optional<EventSpan> record_span(std::span<const std::string_view> lines, std::string_view id);

// ---------------------------------------------------------------------------
// References and attachments.

// A header read for its `id` alone.
struct IdHeader {
  std::string id;
};

// Where a bounded record stands among a section's lines, counted from 0.
struct RecordSpan {
  size_t opening = 0;  // the opening marker line
  size_t closing = 0;  // the closing marker line

  friend bool operator==(const RecordSpan&, const RecordSpan&) = default;
};

// The first record of the given markers whose header reads as an IdHeader
// with `id` equal byte for byte; a header that does not read is no match.
std::optional<RecordSpan> bounded_record_span(std::span<const std::string_view> lines, const RecordMarkers& markers,
                                              std::string_view id);

struct ReferenceHeader {
  std::string id;
  std::string path;
  std::string added_at;
  ActorHeader added_by;
};

struct AttachmentHeader {
  std::string id;
  std::string file;
  std::string name;
  std::string media_type;
  uint64_t size = 0;
  std::string added_at;
  ActorHeader added_by;
};

// The reference path rule: the path trimmed of White_Space, refused when it
// is empty, holds a control character or a backslash, has a ".." segment or
// names no file. Returns the path to store.
error::Checked<std::string> stored_reference_path(std::string_view path);

// A Markdown link text: a backslash before every "[", "]" and backslash.
std::string link_text(std::string_view text);
// A Markdown link destination: the text itself, or "<...>" with "<" and ">"
// escaped when it is empty or holds white space, a control character,
// "(", ")", "<", ">" or a backslash.
std::string link_destination(std::string_view text);

// The text with each line feed written as a space. A record's body is one
// line the system writes (a heading, a link) and never reads back, so a
// value from elsewhere that holds a line break must not split it: a line
// that happened to be a marker would end the record early or forge another.
std::string on_one_line(std::string_view text);

// The record texts, each line ending in a line feed. A reference's link
// leads from the ticket's folder to the project root ("../../../") unless
// its path is absolute; an attachment's to "./{file}".
std::string render_reference(const Reference& reference);
std::string render_attachment(const Attachment& attachment);

}  // namespace tarnwick::core::ticket

#endif  // TARNWICK_CORE_TICKET_RECORDS_H_
