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
#include <string>
#include <vector>

#include "core/model/events.h"
#include "core/model/project_reference.h"
#include "core/project/project.h"
#include "core/storage/new_ticket.h"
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
  storage::NewTicket ticket;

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
// are skipped here and in every object inside.
support::JsonRead<ProjectReference> read_project_reference(const support::Json& value);
// A label or type value: `name` required, `color` "slate" when absent.
support::JsonRead<project::Label> read_label(const support::Json& value);
// The property settings of a registry entry; every member defaults, and
// attentionDays, hoursPerDay and daysPerWeek also read under their
// snake_case names.
support::JsonRead<project::PropertiesConfig> read_properties_config(const support::Json& value);

}  // namespace tarnwick::core::model

#endif  // TARNWICK_CORE_MODEL_REQUESTS_H_
