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

// Shorthand for an argument the body reads with Arguments::text; kinds without a helper are
// written out in their row as {key, kind}. The key is held as a view and not copied, so it has to
// outlive the table, which the string literals in the rows do. It must also match the key the body
// asks for letter by letter, because Arguments compares keys exactly and throws on one it does not
// hold.
constexpr ArgSpec text(std::string_view key) { return {key, ArgKind::kText}; }
// For an argument the page may leave out or send as null. The body has to read it with
// Arguments::optional_text, which turns the missing value into std::nullopt; reading it with
// text() would work while a value is given and throw std::bad_variant_access once it is not.
// Changing a row between text and optional_text therefore means changing the body's accessor too.
constexpr ArgSpec optional_text(std::string_view key) { return {key, ArgKind::kOptionalText}; }
// The body reads this one with Arguments::boolean. There is no optional form, so a flag such as
// "force" has no third state for the body to handle.
constexpr ArgSpec boolean(std::string_view key) { return {key, ArgKind::kBool}; }

// Rows are grouped by subject for the reader only, since CommandTable sorts its own index by name.
// The order of arguments inside a row does matter: it is the reading order, and the contract test
// compares it with tests/contract/ipc-commands.json along with kinds, handles and class. A row
// added, renamed or changed here needs the same change in that list. Names must differ from each
// other, because a lookup returns a single command and would leave a second one of the same name
// out of reach.
std::vector<Command> desktop_commands() {
  using enum ExecClass;
  namespace p = project_commands;
  namespace t = ticket_commands;
  namespace a = app_commands;
  namespace f = attachment_commands;
  namespace u = update_commands;
  // Each row fills Command by position: name, arguments, handles, class, body. Handles are bits
  // joined with |, and 0 means the body gets no handle pointer, so it must not use call.state or
  // its siblings. A kSync body holds the main thread until it returns, so long waits belong in
  // another class. Only kBlocking rows are given call.off_thread; a body that uses it would call
  // an empty std::function under kSync or kTask. An empty argument list still leaves the body
  // call.headers and call.body to read from.
  return {
      // Projects and the registry.
      {"list_projects", {}, kAppState, kSync, p::list_projects},
      {"folder_holds_project", {text("rootPath")}, 0, kSync, p::folder_holds_project},
      {"create_project", {{"request", ArgKind::kCreateProject}}, kAppState, kSync, p::create_project},
      {"register_project", {text("rootPath")}, kAppState, kSync, p::register_project},
      {"relocate_project", {text("projectId"), text("rootPath")}, kAppState, kSync, p::relocate_project},
      {"remove_project", {text("projectId")}, kAppState, kSync, p::remove_project},
      {"open_project", {text("projectId")}, kAppState, kSync, p::open_project},
      {"set_project_starred", {text("projectId"), boolean("starred")}, kAppState, kSync, p::set_project_starred},
      {"move_project_after",
       {text("projectId"), optional_text("afterProjectId")},
       kAppState,
       kSync,
       p::move_project_after},
      {"update_project_theme", {text("projectId"), text("theme")}, kAppState, kSync, p::update_project_theme},
      {"update_project_name", {text("projectId"), text("name")}, kAppState, kSync, p::update_project_name},
      {"add_project_label",
       {text("projectId"), text("slug"), text("name"), optional_text("color")},
       kAppState,
       kSync,
       p::add_project_label},
      {"update_project_label",
       {text("projectId"), text("slug"), optional_text("name"), optional_text("color")},
       kAppState,
       kSync,
       p::update_project_label},
      {"remove_project_label", {text("projectId"), text("slug")}, kAppState, kSync, p::remove_project_label},
      {"set_project_property_enabled",
       {text("projectId"), text("property"), boolean("enabled")},
       kAppState,
       kSync,
       p::set_project_property_enabled},
      {"set_project_due_window",
       {text("projectId"), {"attentionDays", ArgKind::kU32}},
       kAppState,
       kSync,
       p::set_project_due_window},
      {"set_project_estimate_system",
       {text("projectId"), text("system")},
       kAppState,
       kSync,
       p::set_project_estimate_system},
      {"set_project_estimate_conversion",
       {text("projectId"), {"hoursPerDay", ArgKind::kNumber}, {"daysPerWeek", ArgKind::kNumber}},
       kAppState,
       kSync,
       p::set_project_estimate_conversion},
      {"set_project_estimate_scale",
       {text("projectId"), {"values", ArgKind::kTextList}},
       kAppState,
       kSync,
       p::set_project_estimate_scale},
      {"add_project_type_value",
       {text("projectId"), text("slug"), text("name"), optional_text("color")},
       kAppState,
       kSync,
       p::add_project_type_value},
      {"update_project_type_value",
       {text("projectId"), text("slug"), optional_text("name"), optional_text("color")},
       kAppState,
       kSync,
       p::update_project_type_value},
      {"remove_project_type_value", {text("projectId"), text("slug")}, kAppState, kSync, p::remove_project_type_value},

      // Tickets.
      {"rebuild_index", {text("projectId"), {"reason", ArgKind::kRebuildReason}}, kAppState, kSync, t::rebuild_index},
      {"search_tickets", {text("projectId"), text("query")}, kAppState, kSync, t::search_tickets},
      {"read_ticket", {text("projectId"), text("ticketKey")}, kAppState, kSync, t::read_ticket},
      {"create_ticket", {{"request", ArgKind::kCreateTicket}}, kAppState, kSync, t::create_ticket},
      {"edit_ticket", {{"request", ArgKind::kEditTicket}}, kAppState, kSync, t::edit_ticket},
      {"open_ticket_file", {text("projectId"), text("ticketKey")}, kAppState, kSync, t::open_ticket_file},

      // Attachments and references.
      {"open_attachment", {text("projectId"), text("ticketKey"), text("file")}, kAppState, kSync, f::open_attachment},
      {"reveal_attachment",
       {text("projectId"), text("ticketKey"), text("file")},
       kAppState,
       kSync,
       f::reveal_attachment},
      {"reattach_attachment",
       {text("projectId"), text("ticketKey"), text("file"), text("expectedHash")},
       kAppState,
       kTask,
       f::reattach_attachment},
      {"attach_bytes", {}, kAppState, kTask, f::attach_bytes},
      {"attach_chosen",
       {text("projectId"), text("ticketKey"), text("token"), text("expectedHash")},
       kAppState,
       kTask,
       f::attach_chosen},
      {"choose_files_to_attach", {text("ticketKey")}, kAppState, kTask, f::choose_files_to_attach},
      {"add_chosen_reference",
       {text("projectId"), text("ticketKey"), text("token"), text("expectedHash")},
       kAppState,
       kSync,
       f::add_chosen_reference},
      {"choose_reference", {text("ticketKey")}, kAppState, kTask, f::choose_reference},
      {"open_reference",
       {text("projectId"), text("ticketKey"), text("referenceId")},
       kAppState,
       kSync,
       f::open_reference},
      {"reveal_reference",
       {text("projectId"), text("ticketKey"), text("referenceId")},
       kAppState,
       kSync,
       f::reveal_reference},

      // The application.
      {"update_status", {}, kUpdatePath, kSync, u::update_status},
      {"check_for_update", {boolean("force")}, kUpdatePath, kBlocking, u::check_for_update},
      {"download_update", {{"onProgress", ArgKind::kChannel}}, kUpdatePath, kBlocking, u::download_update},
      {"install_update", {}, kUpdatePath, kBlocking, u::install_update},
      {"star_count", {}, kStarCount, kBlocking, u::star_count},
      {"command_line_status", {}, 0, kSync, u::command_line_status},
      {"install_command_line", {}, 0, kSync, u::install_command_line},
      {"install_command_line_as_admin", {}, 0, kBlocking, u::install_command_line_as_admin},
      {"read_preferences", {}, kAppState, kSync, a::read_preferences},
      {"write_preferences", {{"document", ArgKind::kDocument}}, kAppState, kSync, a::write_preferences},
      {"report_visible_ui", {{"probe", ArgKind::kVisibleUiProbe}}, 0, kSync, a::report_visible_ui},
      {"stream_probe", {{"onEvent", ArgKind::kChannel}}, 0, kSync, a::stream_probe},
      {"home_dir", {}, 0, kSync, a::home_dir},
      {"open_repository", {}, 0, kSync, a::open_repository},
      {"open_download_page", {}, 0, kSync, a::open_download_page},
      {"zoom_app", {{"intent", ArgKind::kZoomIntent}}, kView | kZoom, kSync, zoom_commands::zoom_app},
      {"restore_zoom", {{"level", ArgKind::kU16}}, kView | kZoom, kSync, zoom_commands::restore_zoom},
  };
}

}  // namespace

// Every caller shares one table, so a Command pointer obtained from find() stays valid after the
// call, and looking the same name up again gives the same address.
const CommandTable& command_table() {
  // Built on the first call; if several threads arrive together, one builds it and the others
  // wait. If building throws, the next call tries again. The table is destroyed at exit, before
  // any static object that was finished earlier, so the destructor of such an object must not look
  // commands up.
  static const CommandTable table(desktop_commands());
  // Callers should keep this as a reference: a copied CommandTable would carry over index pointers
  // that still lead into this table's commands.
  return table;
}

}  // namespace tarnwick::lib
