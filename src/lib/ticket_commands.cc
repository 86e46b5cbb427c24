/*
 * Each body takes the project's engine from AppState, makes one request of it and turns the Result
 * into the call's answer. TW_ASSIGN_OR_RETURN leaves with the error when the engine cannot be had,
 * so an unknown project is refused before a ticket is looked at. open_ticket_file differs: it
 * needs just the engine's root, and goes on to the hand-off in SystemServices.
 */
#include "lib/ticket_commands.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/model/search_result.h"
#include "core/model/snapshot.h"
#include "core/model/ticket_detail.h"
#include "core/model/write_result.h"
#include "core/storage/ticket_file.h"
#include "lib/answers.h"
#include "lib/system_services.h"
#include "support/utf8.h"

namespace tarnwick::lib::ticket_commands {
namespace {

using core::model::to_json;

// For commands with a top-level projectId. create_ticket and edit_ticket carry the id inside their
// request record, so they ask the state themselves.
Result<std::shared_ptr<engine::ProjectEngine>> engine_of(const CommandCall& call) {
  return call.state->engine(call.args.text("projectId"));
}

}  // namespace

CommandResult read_ticket(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, engine_of(call));
  return record_answer(engine->detail(call.args.text("ticketKey")));
}

CommandResult rebuild_index(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, engine_of(call));
  return text_answer(engine->request_rebuild(call.args.reason("reason")));
}

CommandResult search_tickets(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, engine_of(call));
  // On this thread, under the index's read lock; no worker is involved.
  return support::OrderedJson(to_json(engine->index().search(call.args.text("query"))));
}

CommandResult create_ticket(const CommandCall& call) {
  const auto& request = call.args.record<core::model::CreateTicketRequest>("request");
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, call.state->engine(request.project_id));
  return record_answer(engine->create_ticket(request.ticket));
}

CommandResult edit_ticket(const CommandCall& call) {
  const auto& request = call.args.record<core::model::EditTicketRequest>("request");
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, call.state->engine(request.project_id));
  // The hash is the one the page last saw; if the ticket has changed since, the answer is a
  // conflict and the file stays as it was.
  return record_answer(engine->edit_ticket(request.ticket_key, request.edit, request.expected_hash));
}

CommandResult open_ticket_file(const CommandCall& call) {
  const std::string& key = call.args.text("ticketKey");
  // Declared outside the block because it must outlive the engine reference.
  std::filesystem::path path;
  {
    TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, engine_of(call));
    // Refuses a malformed key or a missing ticket here, so neither reaches the system.
    TW_ASSIGN_OR_RETURN(path, core::storage::resolve_ticket_path(engine->root(), key));
  }  // the engine is let go before the system is asked
  if (system_services(call.app).handoff->open_in_default_app(path)) return support::OrderedJson(nullptr);
  // A native path may hold bytes that are not UTF-8, which JSON text cannot carry, hence the lossy
  // conversion.
  return AppError(ErrorCode::kIo, "macOS would not open " + key +
                                      "'s file. Open it from Finder, or set a default application for Markdown files.")
      .with_context("ticketKey", key)
      .with_context("path", support::to_utf8_lossy(path.native()));
}

}  // namespace tarnwick::lib::ticket_commands
