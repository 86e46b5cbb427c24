/*
 * Brings files into a ticket and hands them back out to macOS. The choosing commands answer with a
 * token, name and size for each file while the application state holds the path; a later attach
 * call trades the token for that path and passes it to the project's engine. A file can also
 * arrive as the raw body of a call, with its details in headers. The commands that open or reveal
 * first resolve the stored name or id to a path, let the engine go, and then ask the system,
 * turning a refusal into an error.
 */
#include "lib/attachment_commands.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/attachment_scheme/attachment_request.h"
#include "core/attachments/attachment_paths.h"
#include "core/model/write_result.h"
#include "core/storage/ticket_file.h"
#include "engine/project_engine.h"
#include "handoff/handoff.h"
#include "lib/answers.h"
#include "lib/system_services.h"
#include "shell/dialogs.h"
#include "support/utf8.h"

namespace tarnwick::lib::attachment_commands {
namespace {

using core::model::to_json;
using EnginePtr = std::shared_ptr<engine::ProjectEngine>;

// These names are compared byte for byte, so the headers must reach the command in lower case.
constexpr std::string_view kProjectIdHeader = "x-project-id";
constexpr std::string_view kTicketKeyHeader = "x-ticket-key";
constexpr std::string_view kFileNameHeader = "x-file-name";
constexpr std::string_view kExpectedHashHeader = "x-expected-hash";

// The returned pointer shares ownership, so the engine stays alive for as long as the caller keeps
// it.
Result<EnginePtr> engine_of(const CommandCall& call) { return call.state->engine(call.args.text("projectId")); }

handoff::Handoff& handoff(const CommandCall& call) { return *system_services(call.app).handoff; }

// What follows the last "/" of an attachment's place ("attachments/a.png"
// names a.png); all of it when there is none.
std::string_view shown_name(std::string_view file) {
  const size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

// For error details only: once bytes that are not UTF-8 have been replaced, the text may no longer
// name the file.
std::string display(const std::filesystem::path& path) { return support::to_utf8_lossy(path.native()); }

// The name goes to the page as JSON text, so a name that is not UTF-8, or an empty one as in a
// path ending in "/", becomes "file". The path itself is not changed.
std::string chosen_name(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || !support::is_valid_utf8(name)) return "file";
  return name;
}

uint64_t chosen_size(const std::filesystem::path& path) {
  std::error_code error;
  // With an error code the call does not throw, but it returns the largest possible number on
  // failure. That must not pass for a size, so a file that has vanished counts as 0.
  const uintmax_t size = std::filesystem::file_size(path, error);  // follows links
  return error ? 0 : static_cast<uint64_t>(size);
}

// With no files the page gets an empty array, not null or an error.
CommandResult chosen_answer(std::vector<ChosenFile> files) {
  support::OrderedJson out = support::OrderedJson::array();
  for (const ChosenFile& file : files) out.push_back(to_json(file));
  return out;
}

}  // namespace

// The path is left out; the token is what the page sends back to name the file.
support::OrderedJson to_json(const ChosenFile& file) {
  support::OrderedJson out = support::OrderedJson::object();
  out["token"] = file.token;
  out["name"] = file.name;
  out["size"] = file.size;
  return out;
}

std::vector<ChosenFile> choose_files(shell::Application& app, app_state::AppState& state, const std::string& title,
                                     bool multiple) {
  shell::DialogRequest request;
  request.title = title;
  request.multiple = multiple;
  std::vector<ChosenFile> chosen;
  for (shell::DialogEntry& entry : app.dialogs().open(request)) {
    if (entry.local_path.empty()) continue;  // not a local file
    // This comes after the check for local files, so entries without a path do not use up the
    // single place: from a non-local entry, a and b, the answer is a.
    if (!multiple && !chosen.empty()) break;
    // Name and size must be read before the next statement moves the path away.
    ChosenFile file{.name = chosen_name(entry.local_path), .size = chosen_size(entry.local_path)};
    file.token = state.hold_chosen_file(std::move(entry.local_path));
    chosen.push_back(std::move(file));
  }
  return chosen;
}

// A missing header, a forbidden byte and a bad encoding all give this one text, which names the
// header, as in "without a readable x-file-name".
AppError unreadable_header(std::string_view header) {
  return {ErrorCode::kInternal, "An attach request arrived without a readable " + std::string(header),
          /*recoverable=*/false};
}

// The first header of that name decides: if its value cannot be read, a later one with the same
// name is not tried.
Result<std::string> read_attach_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view header) {
  for (const auto& [name, value] : headers) {
    if (name != header) continue;
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      // Besides tab, only the bytes 32 to 126 may appear as they are. Other characters must arrive
      // percent-encoded: a raw "é" begins with byte 195 and is refused, while %C3%A9 passes this
      // check.
      if (byte != '\t' && (byte < 32 || byte > 126)) return unreadable_header(header);
    }
    std::optional<std::string> decoded = core::attachment_scheme::percent_decoded(value);
    if (!decoded.has_value()) return unreadable_header(header);
    return std::move(*decoded);
  }
  return unreadable_header(header);
}

// Each chosen file gets its own token, so the page attaches them one call at a time.
CommandResult choose_files_to_attach(const CommandCall& call) {
  const std::string title = "Attach to " + call.args.text("ticketKey");
  return chosen_answer(choose_files(call.app, *call.state, title, /*multiple=*/true));
}

CommandResult choose_reference(const CommandCall& call) {
  const std::string title = "Add a reference to " + call.args.text("ticketKey");
  return chosen_answer(choose_files(call.app, *call.state, title, /*multiple=*/false));
}

CommandResult attach_chosen(const CommandCall& call) {
  // The token is spent here, whatever happens next: the user chooses again.
  std::optional<std::filesystem::path> path = call.state->take_chosen_file(call.args.text("token"));
  // The page learns that the choice is gone before the project is looked up.
  if (!path.has_value()) return app_state::chosen_file_gone_error();
  TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
  return record_answer(engine->attach_path(call.args.text("ticketKey"), *path, call.args.text("expectedHash")));
}

// As in attach_chosen, the token is taken before the engine is looked up, so a call for an unknown
// project uses it up too.
CommandResult add_chosen_reference(const CommandCall& call) {
  std::optional<std::filesystem::path> path = call.state->take_chosen_file(call.args.text("token"));
  if (!path.has_value()) return app_state::chosen_file_gone_error();
  TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
  return record_answer(engine->add_reference(call.args.text("ticketKey"), *path, call.args.text("expectedHash")));
}

CommandResult attach_bytes(const CommandCall& call) {
  // The flag is tested and not the length, so an empty file sent as bytes goes on to the engine.
  if (!call.raw_bytes) {
    return AppError(ErrorCode::kInternal, "An attach request arrived without the file's bytes",
                    /*recoverable=*/false);
  }
  // The project comes first: an unknown one is refused before the other
  // headers are looked at.
  TW_ASSIGN_OR_RETURN(std::string project_id, read_attach_header(call.headers, kProjectIdHeader));
  TW_ASSIGN_OR_RETURN(EnginePtr engine, call.state->engine(project_id));
  // The headers are read in this order and the first unreadable one ends the call, so nothing is
  // attached unless all four can be read.
  TW_ASSIGN_OR_RETURN(std::string ticket_key, read_attach_header(call.headers, kTicketKeyHeader));
  TW_ASSIGN_OR_RETURN(std::string file_name, read_attach_header(call.headers, kFileNameHeader));
  TW_ASSIGN_OR_RETURN(std::string expected_hash, read_attach_header(call.headers, kExpectedHashHeader));
  return record_answer(engine->attach_bytes(ticket_key, call.body, file_name, expected_hash));
}

// No token is needed here: the file is named by its place in the ticket, as the page already knows
// it.
CommandResult reattach_attachment(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
  return record_answer(
      engine->reattach_attachment(call.args.text("ticketKey"), call.args.text("file"), call.args.text("expectedHash")));
}

CommandResult open_attachment(const CommandCall& call) {
  const std::string& key = call.args.text("ticketKey");
  const std::string& file = call.args.text("file");
  // Declared outside the block so that the path outlives the engine pointer.
  std::filesystem::path path;
  {
    TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
    TW_ASSIGN_OR_RETURN(path, engine->attachment_to_open(key, file));
  }  // the engine is let go before the system is asked
  if (handoff(call).open_in_default_app(path)) return support::OrderedJson(nullptr);
  // The message shows the bare name, "a.png" for "attachments/a.png", while the full path goes
  // into the error's context.
  return AppError(ErrorCode::kIo, "macOS would not open " + std::string(shown_name(file)) +
                                      ". Show it in Finder and open it from there.")
      .with_context("ticketKey", key)
      .with_context("path", display(path));
}

CommandResult reveal_attachment(const CommandCall& call) {
  const std::string& key = call.args.text("ticketKey");
  const std::string& file = call.args.text("file");
  std::filesystem::path path;
  {
    TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
    // The engine supplies only its root here. The ticket's file is resolved from the key first,
    // because the attachment is then looked for relative to it.
    TW_ASSIGN_OR_RETURN(std::filesystem::path ticket_file, core::storage::resolve_ticket_path(engine->root(), key));
    TW_ASSIGN_OR_RETURN(path, core::attachments::existing_attachment(ticket_file, file));
  }
  if (handoff(call).reveal_in_finder(path)) return support::OrderedJson(nullptr);
  return AppError(ErrorCode::kIo, "Finder would not show " + std::string(shown_name(file)) + ". Open " + key +
                                      "'s attachments folder from Finder instead.")
      .with_context("ticketKey", key)
      .with_context("path", display(path));
}

CommandResult open_reference(const CommandCall& call) {
  std::filesystem::path path;
  {
    TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
    TW_ASSIGN_OR_RETURN(path, engine->reference_to_open(call.args.text("ticketKey"), call.args.text("referenceId")));
  }
  // hand_to_macos turns the yes or no of the hand-off into a status, with the verb and the path
  // for its error, and null_answer turns that into the reply.
  return null_answer(handoff::hand_to_macos(handoff(call).open_in_default_app(path), "open", path));
}

CommandResult reveal_reference(const CommandCall& call) {
  std::filesystem::path path;
  {
    TW_ASSIGN_OR_RETURN(EnginePtr engine, engine_of(call));
    // Revealing has its own lookup in the engine, separate from the one open_reference uses, so a
    // change to one does not carry over to the other.
    TW_ASSIGN_OR_RETURN(path, engine->reference_to_reveal(call.args.text("ticketKey"), call.args.text("referenceId")));
  }
  return null_answer(handoff::hand_to_macos(handoff(call).reveal_in_finder(path), "show", path));
}

}  // namespace tarnwick::lib::attachment_commands
