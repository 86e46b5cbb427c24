#include "core/storage/new_ticket.h"

#include "core/storage/ticket_key.h"
#include "core/ticket/body.h"
#include "core/ticket/document.h"
#include "core/ticket/render.h"
#include "core/ticket/value_checks.h"
#include "support/utf8.h"

namespace tarnwick::core::storage {
namespace {

constexpr size_t kMaxTitleCharacters = 300;

AppError reserved_heading_error() {
  std::string headings;
  for (const std::string& heading : ticket::reserved_headings()) {
    if (!headings.empty()) headings += ", ";
    headings += heading;
  }
  return AppError::parse_failed("A description cannot contain a reserved heading (" + headings +
                                "), because that starts a section. Indent it or wrap it in a code fence.");
}

// Each present property checked in the order type, due, start, estimate;
// the checked (trimmed) values are the ones written.
Result<ticket::TicketProperties> checked_properties(const ticket::TicketProperties& given) {
  ticket::TicketProperties checked;
  const std::pair<ticket::Property, std::optional<std::string> ticket::TicketProperties::*> fields[] = {
      {ticket::Property::kType, &ticket::TicketProperties::type},
      {ticket::Property::kDue, &ticket::TicketProperties::due},
      {ticket::Property::kStart, &ticket::TicketProperties::start},
      {ticket::Property::kEstimate, &ticket::TicketProperties::estimate},
  };
  for (const auto& [property, field] : fields) {
    const std::optional<std::string>& value = given.*field;
    if (!value) continue;
    error::Checked<std::string> check = ticket::validate_property(property, *value);
    if (!check.ok()) return std::move(check).diagnostic().to_app_error();
    checked.*field = std::move(check).value();
  }
  return checked;
}

AppError checklist_line_error() { return AppError::parse_failed("A checklist item is a single line of text"); }

// The checklist read back is the one asked for: an item text with a line
// break would otherwise come back cut at it, its id on a stray line of its
// own.
bool checklist_reads_back(const std::vector<ticket::ChecklistItem>& parsed,
                          const std::vector<ticket::NewChecklistItem>& given) {
  if (parsed.size() != given.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (parsed[i].text != support::trim(given[i].text) || parsed[i].checked != given[i].checked ||
        !parsed[i].id.has_value()) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<model::TicketWrite> prepare_new_ticket_as(const std::filesystem::path& root, std::string_view project_key,
                                                 const NewTicket& new_ticket, std::string_view now,
                                                 const ticket::Actor& actor) {
  return prepare_new_ticket_as(system_file_system(), root, project_key, new_ticket, now, actor);
}

Result<model::TicketWrite> prepare_new_ticket_as(FileSystem& fs, const std::filesystem::path& root,
                                                 std::string_view project_key, const NewTicket& new_ticket,
                                                 std::string_view now, const ticket::Actor& actor) {
  const std::string_view title = support::trim(new_ticket.title);
  if (title.empty() || support::scalar_count(title) > kMaxTitleCharacters || title.find('\n') != title.npos) {
    return AppError::parse_failed("A title is a single line of 1 to 300 characters");
  }
  TW_ASSIGN_OR_RETURN(const ticket::TicketProperties properties, checked_properties(new_ticket.properties));
  // A checklist text holding the item marker would take over the id the
  // rendered line carries; refuse it before a key is spent on it.
  if (error::Checked<void> check = ticket::check_new_checklist(new_ticket.checklist); !check.ok()) {
    return std::move(check).diagnostic().to_app_error();
  }
  if (error::Checked<void> check = ticket::check_description_text(new_ticket.description); !check.ok()) {
    return std::move(check).diagnostic().to_app_error();
  }
  // A line break in an item (a CRLF one included) is refused as what it is,
  // before the rendered file is refused for it in other words.
  for (const ticket::NewChecklistItem& item : new_ticket.checklist) {
    if (support::trim(item.text).find('\n') != std::string_view::npos) return checklist_line_error();
  }

  TW_ASSIGN_OR_RETURN(const ClaimedTicketDirectory claimed, claim_ticket_directory(fs, root, project_key));
  const std::filesystem::path path = claimed.folder / "ticket.md";

  std::string text =
      ticket::render_ticket(claimed.key, title, new_ticket.status.value_or(ticket::Status::kTodo),
                            new_ticket.priority.value_or(ticket::Priority::kNone), new_ticket.labels, properties,
                            new_ticket.description, new_ticket.checklist, now, actor, /*example=*/false);

  error::Checked<ticket::TicketDocument> parsed = ticket::TicketDocument::parse(text, claimed.key);
  if (!parsed.ok()) {
    claimed.claim->discard();
    return std::move(parsed).diagnostic().to_app_error();
  }
  if (parsed->ticket.description != support::trim(new_ticket.description)) {
    claimed.claim->discard();
    return reserved_heading_error();
  }
  if (!checklist_reads_back(parsed->ticket.checklist, new_ticket.checklist)) {
    claimed.claim->discard();
    return checklist_line_error();
  }
  return model::TicketWrite{claimed.key, path, std::move(text), {}, std::nullopt, claimed.claim};
}

Result<model::TicketWrite> prepare_new_ticket(const std::filesystem::path& root, std::string_view project_key,
                                              const NewTicket& new_ticket, std::string_view now) {
  return prepare_new_ticket_as(root, project_key, new_ticket, now, ticket::Actor::local());
}

}  // namespace tarnwick::core::storage
