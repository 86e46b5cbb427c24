// The desktop application's command table: every IPC command the page can
// call, with its JSON arguments in reading order, its handles, its execution
// class and its body.
#include <string_view>

#include "lib/app_commands.h"
#include "lib/attachment_commands.h"
#include "lib/command.h"
#include "lib/invoke.h"
#include "lib/project_commands.h"
#include "lib/ticket_commands.h"
#include "lib/update_commands.h"
#include "lib/zoom_commands.h"

namespace tarnwick::lib {
namespace {

constexpr ArgSpec text(std::string_view key) { return {key, ArgKind::kText}; }
constexpr ArgSpec optional_text(std::string_view key) { return {key, ArgKind::kOptionalText}; }
constexpr ArgSpec boolean(std::string_view key) { return {key, ArgKind::kBool}; }

constexpr uint8_t kState = kAppState;
constexpr uint8_t kAppAndState = kApplication | kAppState;
constexpr ExecClass S = ExecClass::kSync;
constexpr ExecClass A = ExecClass::kTask;
constexpr ExecClass B = ExecClass::kBlocking;

std::vector<Command> desktop_commands() {
  namespace p = project_commands;
  namespace t = ticket_commands;
  namespace a = app_commands;
  namespace f = attachment_commands;
  namespace u = update_commands;
  return {
      // Projects and the registry.
      {"list_projects", {}, kState, S, p::list_projects},
      {"folder_holds_project", {text("rootPath")}, 0, S, p::folder_holds_project},
      {"create_project", {{"request", ArgKind::kCreateProject}}, kState, S, p::create_project},
      {"register_project", {text("rootPath")}, kState, S, p::register_project},
      {"relocate_project", {text("projectId"), text("rootPath")}, kState, S, p::relocate_project},
      {"remove_project", {text("projectId")}, kState, S, p::remove_project},
      {"open_project", {text("projectId")}, kAppAndState, S, p::open_project},
      {"set_project_starred", {text("projectId"), boolean("starred")}, kState, S, p::set_project_starred},
      {"move_project_after", {text("projectId"), optional_text("afterProjectId")}, kState, S, p::move_project_after},
      {"update_project_theme", {text("projectId"), text("theme")}, kState, S, p::update_project_theme},
      {"update_project_name", {text("projectId"), text("name")}, kState, S, p::update_project_name},
      {"add_project_label",
       {text("projectId"), text("slug"), text("name"), optional_text("color")},
       kState,
       S,
       p::add_project_label},
      {"update_project_label",
       {text("projectId"), text("slug"), optional_text("name"), optional_text("color")},
       kState,
       S,
       p::update_project_label},
      {"remove_project_label", {text("projectId"), text("slug")}, kState, S, p::remove_project_label},
      {"set_project_property_enabled",
       {text("projectId"), text("property"), boolean("enabled")},
       kState,
       S,
       p::set_project_property_enabled},
      {"set_project_due_window",
       {text("projectId"), {"attentionDays", ArgKind::kU32}},
       kState,
       S,
       p::set_project_due_window},
      {"set_project_estimate_system", {text("projectId"), text("system")}, kState, S, p::set_project_estimate_system},
      {"set_project_estimate_conversion",
       {text("projectId"), {"hoursPerDay", ArgKind::kNumber}, {"daysPerWeek", ArgKind::kNumber}},
       kState,
       S,
       p::set_project_estimate_conversion},
      {"set_project_estimate_scale",
       {text("projectId"), {"values", ArgKind::kTextList}},
       kState,
       S,
       p::set_project_estimate_scale},
      {"add_project_type_value",
       {text("projectId"), text("slug"), text("name"), optional_text("color")},
       kState,
       S,
       p::add_project_type_value},
      {"update_project_type_value",
       {text("projectId"), text("slug"), optional_text("name"), optional_text("color")},
       kState,
       S,
       p::update_project_type_value},
      {"remove_project_type_value", {text("projectId"), text("slug")}, kState, S, p::remove_project_type_value},

      // Tickets.
      {"rebuild_index", {text("projectId"), {"reason", ArgKind::kRebuildReason}}, kAppAndState, S, t::rebuild_index},
      {"search_tickets", {text("projectId"), text("query")}, kAppAndState, S, t::search_tickets},
      {"read_ticket", {text("projectId"), text("ticketKey")}, kAppAndState, S, t::read_ticket},
      {"create_ticket", {{"request", ArgKind::kCreateTicket}}, kAppAndState, S, t::create_ticket},
      {"edit_ticket", {{"request", ArgKind::kEditTicket}}, kAppAndState, S, t::edit_ticket},
      {"open_ticket_file", {text("projectId"), text("ticketKey")}, kAppAndState, S, t::open_ticket_file},

      // Attachments and references.
      {"open_attachment", {text("projectId"), text("ticketKey"), text("file")}, kAppAndState, S, f::open_attachment},
      {"reveal_attachment",
       {text("projectId"), text("ticketKey"), text("file")},
       kAppAndState,
       S,
       f::reveal_attachment},
      {"reattach_attachment",
       {text("projectId"), text("ticketKey"), text("file"), text("expectedHash")},
       kAppAndState,
       A,
       f::reattach_attachment},
      {"attach_bytes", {}, kAppAndState, A, f::attach_bytes},
      {"attach_chosen",
       {text("projectId"), text("ticketKey"), text("token"), text("expectedHash")},
       kAppAndState,
       A,
       f::attach_chosen},
      {"choose_files_to_attach", {text("ticketKey")}, kAppAndState, A, f::choose_files_to_attach},
      {"add_chosen_reference",
       {text("projectId"), text("ticketKey"), text("token"), text("expectedHash")},
       kAppAndState,
       S,
       f::add_chosen_reference},
      {"choose_reference", {text("ticketKey")}, kAppAndState, A, f::choose_reference},
      {"open_reference",
       {text("projectId"), text("ticketKey"), text("referenceId")},
       kAppAndState,
       S,
       f::open_reference},
      {"reveal_reference",
       {text("projectId"), text("ticketKey"), text("referenceId")},
       kAppAndState,
       S,
       f::reveal_reference},

      // The application.
      {"update_status", {}, kUpdatePath, S, u::update_status},
      {"check_for_update", {boolean("force")}, kUpdatePath, B, u::check_for_update},
      {"download_update", {{"onProgress", ArgKind::kChannel}}, kUpdatePath, B, u::download_update},
      {"install_update", {}, kUpdatePath, B, u::install_update},
      {"star_count", {}, kStarCount, B, u::star_count},
      {"command_line_status", {}, 0, S, u::command_line_status},
      {"install_command_line", {}, 0, S, u::install_command_line},
      {"install_command_line_as_admin", {}, kApplication, B, u::install_command_line_as_admin},
      {"read_preferences", {}, kState, S, a::read_preferences},
      {"write_preferences", {{"document", ArgKind::kDocument}}, kState, S, a::write_preferences},
      {"report_visible_ui", {{"probe", ArgKind::kVisibleUiProbe}}, kApplication, S, a::report_visible_ui},
      {"stream_probe", {{"onEvent", ArgKind::kChannel}}, 0, S, a::stream_probe},
      {"home_dir", {}, kApplication, S, a::home_dir},
      {"open_repository", {}, 0, S, a::open_repository},
      {"open_download_page", {}, 0, S, a::open_download_page},
      {"zoom_app", {{"intent", ArgKind::kZoomIntent}}, kView | kZoom, S, zoom_commands::zoom_app},
      {"restore_zoom", {{"level", ArgKind::kU16}}, kView | kZoom, S, zoom_commands::restore_zoom},
  };
}

}  // namespace

const CommandTable& command_table() {
  static const CommandTable table(desktop_commands());
  return table;
}

std::string_view to_string(ArgKind kind) {
  switch (kind) {
    case ArgKind::kText:
      return "text";
    case ArgKind::kOptionalText:
      return "optional text";
    case ArgKind::kBool:
      return "boolean";
    case ArgKind::kU32:
      return "unsigned 32-bit";
    case ArgKind::kU16:
      return "unsigned 16-bit";
    case ArgKind::kNumber:
      return "number";
    case ArgKind::kTextList:
      return "list of text";
    case ArgKind::kRebuildReason:
      return "RebuildReason";
    case ArgKind::kCreateProject:
      return "record CreateProjectRequest";
    case ArgKind::kCreateTicket:
      return "record CreateTicketRequest";
    case ArgKind::kEditTicket:
      return "record EditTicketRequest";
    case ArgKind::kVisibleUiProbe:
      return "record VisibleUiProbe";
    case ArgKind::kDocument:
      return "record (any JSON object)";
    case ArgKind::kChannel:
      return "channel";
    case ArgKind::kZoomIntent:
      return "ZoomIntent";
  }
  return "?";
}

}  // namespace tarnwick::lib
