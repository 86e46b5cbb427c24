// Readers of the records that reach the store from outside the process: the
// arguments the front end sends with its commands (EditTicketRequest,
// CreateTicketRequest, VisibleUiProbe, RebuildReason) and the entries of the
// project registry file (ProjectReference with its labels and property
// settings).
//
// Each reader takes a parsed JSON value and gives the whole record or the
// refusal text of the shared JSON reader (support/json_reader.h): members in
// ascending byte order of their keys, the first fault ends the reading, a
// missing required key is reported only after every present one was
// accepted. Nothing is trimmed, corrected or filled in beyond the defaults
// named below. Pure functions; any thread may call them.
#ifndef TARNWICK_CORE_MODEL_REQUESTS_H_
#define TARNWICK_CORE_MODEL_REQUESTS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/events.h"
#include "core/model/new_ticket.h"
#include "core/model/project_reference.h"
#include "core/project/project.h"
#include "core/ticket/edit_request.h"
#include "support/json.h"
#include "support/json_reader.h"

namespace tarnwick::core::model {

// A change to one ticket, refused with a conflict when the file's hash is no
// longer `expected_hash`.
struct EditTicketRequest {
  std::string project_id;
  std::string ticket_key;
  std::string expected_hash;
  ticket::TicketEdit edit;

  friend bool operator==(const EditTicketRequest&, const EditTicketRequest&) = default;
};

// A new ticket: `projectId` beside the members of the new ticket, in one
// object.
struct CreateTicketRequest {
  std::string project_id;
  NewTicket ticket;

  friend bool operator==(const CreateTicketRequest&, const CreateTicketRequest&) = default;
};

// What the front end last showed, reported after it rendered its rows.
struct VisibleUiProbe {
  std::string project_id;
  uint64_t row_count = 0;
  std::vector<std::string> row_titles;
  uint64_t last_sequence = 0;
  uint32_t viewport_width = 0;
  uint32_t viewport_height = 0;

  friend bool operator==(const VisibleUiProbe&, const VisibleUiProbe&) = default;
};

// All four keys required; any other key is refused with the list of the
// four.
support::JsonRead<EditTicketRequest> read_edit_ticket_request(const support::Json& value);

// `projectId` and `title` required; `properties`, `description`, `status`,
// `priority` (both also null), `labels` and `checklist` optional; any other
// key refused without a list. Only the object form is read.
support::JsonRead<CreateTicketRequest> read_create_ticket_request(const support::Json& value);

// Every member required; other keys skipped.
support::JsonRead<VisibleUiProbe> read_visible_ui_probe(const support::Json& value);
// {"projectId", "rowCount", "rowTitles", "lastSequence", "viewportWidth",
// "viewportHeight"}, as the diagnostic line prints it back.
support::OrderedJson to_json(const VisibleUiProbe& probe);

// One of the four words exactly, or an object whose only member is named by
// one with a null value.
support::JsonRead<RebuildReason> read_rebuild_reason(const support::Json& value);

// One entry of project-registry.json. `id`, `name`, `rootPath`, `theme` and
// `reachable` are required; `key` (""), `starred` (false), `order` (0),
// `labels` (none) and `properties` (everything off) default; unknown keys
// are skipped here and in every object inside. Each record also reads from
// an array of its values in table order.
//
// A parsed Json keeps one member per key, so a key written twice in the text
// is not seen here: whoever parses the text finds it with
// RepeatedEntryFieldFinder.
support::JsonRead<ProjectReference> read_project_reference(const support::Json& value);
// A label or type value: `name` required, `color` "slate" when absent.
support::JsonRead<project::Label> read_label(const support::Json& value);
// The property settings of a registry entry; every member defaults, and
// attentionDays, hoursPerDay and daysPerWeek also read under their
// snake_case names.
support::JsonRead<project::PropertiesConfig> read_properties_config(const support::Json& value);

// Watches the parse of a JSON array of registry entries and notes the first
// key that one object gives twice, where the object is an entry or a record
// inside one (a label, a type value, the property settings and their parts)
// and the key is one the record reads, under any of its names. Keys of a map
// by slug and keys no record reads may repeat: as in any JSON object, the
// last one wins. Only objects are followed, so records in array form are not
// looked into. Pass on_event as the parser's callback, then refuse the text
// with "duplicate field `{}`" when repeated() holds a key.
//
// One finder per parse; it keeps the state of the parse it watches.
class RepeatedEntryFieldFinder {
 public:
  // Shaped for the parser's callback: keeps every value.
  bool on_event(support::Json::parse_event_t event, const support::Json& parsed);

  // The first repeated key met so far.
  const std::optional<std::string>& repeated() const { return repeated_; }

 private:
  // What an open object or array stands for.
  enum class Shape : uint8_t {
    kOther,
    kEntries,  // the top-level array
    kEntry,
    kLabelMap,  // slug -> label: labels, type values
    kLabel,
    kProperties,
    kType,
    kDue,
    kStart,
    kEstimate,
  };

  struct Frame {
    Shape shape = Shape::kOther;
    std::string last_key;
    std::set<std::string, std::less<>> seen;
  };

  // The shape of an object or array that opens now, from the one it sits in.
  Shape child_shape(bool object) const;
  // The names a record of `shape` reads; none for maps and other values.
  static std::span<const std::string_view> record_keys(Shape shape);
  void note_key(Frame& frame, const std::string& key);

  std::vector<Frame> frames_;
  std::optional<std::string> repeated_;
};

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_REQUESTS_H_
