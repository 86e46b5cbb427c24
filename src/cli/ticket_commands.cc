/*
 * Carries out the ticket commands, turning parsed options into a value to print or the first error
 * met. Every handler opens the project before it touches a ticket. Creating claims a key, writes
 * the file and then confirms the claim. Edit, attach and reference share another path: read the
 * ticket for its content hash, prepare a write against that hash, and let commit_edit replace the
 * file only while it still matches. Edit and reference then answer from the text they wrote, not
 * from a second read.
 */
#include "cli/ticket_commands.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/author.h"
#include "cli/now.h"
#include "cli/project_commands.h"
#include "cli/ticket_list.h"
#include "cli/ticket_options.h"
#include "core/model/ticket_detail.h"
#include "core/storage/atomic_write.h"
#include "core/storage/new_ticket.h"
#include "core/storage/renumber.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "core/ticket_store/prepare_attachment.h"
#include "core/ticket_store/prepare_edit.h"
#include "core/ticket_store/ticket_detail.h"

namespace tarnwick::cli {

namespace {

using core::ticket::Property;
using core::ticket::TicketEdit;

// The two usage lines are returned as the message of a parse error when a command does not get
// exactly two positionals.
constexpr std::string_view kAttachUsage =
    "Usage: tarnwick ticket attach <KEY> <FILE> [--name <NAME>] --agent-id <ID> [--agent-name <NAME>]";
constexpr std::string_view kReferenceUsage =
    "Usage: tarnwick ticket reference <KEY> <PATH> --agent-id <ID> [--agent-name <NAME>]";

support::Json detail_json(const core::model::TicketDetail& detail) {
  return support::to_sorted(core::model::to_json(detail));
}

// Reads the ticket from disk under its key, so ticket_create, which also ends here, answers with
// what the file holds and not with what was requested.
Result<support::Json> show_detail(const OpenedProject& opened, std::string_view key) {
  TW_ASSIGN_OR_RETURN(core::model::TicketDetail detail,
                      core::ticket_store::read_ticket_detail(opened.root, opened.document.project().key, key));
  return detail_json(detail);
}

// Replaces the ticket file with a prepared edit, provided the file still
// holds the bytes the edit was prepared from.
Status commit_edit(const core::model::TicketWrite& write) {
  return core::storage::atomic_replace(write.path, write.text, write.expected_hash.value_or(std::string()));
}

// The detail of what a committed edit wrote, made from its own text: the
// edit is in the file by now, and the answer says so even when the ticket
// can no longer be found under its key (renumbered or moved right after).
Result<core::model::TicketDetail> written_detail(const OpenedProject& opened, const core::model::TicketWrite& write) {
  TW_ASSIGN_OR_RETURN(const core::storage::TicketFile file,
                      core::storage::ticket_file_from_bytes(write.path, write.text, opened.document.project().key));
  return core::ticket_store::ticket_detail_of(opened.root, write.path, file);
}

// The reference id a written edit recorded, from its field change
// "references.{id}.added".
std::optional<std::string> added_reference_id(const std::vector<core::ticket::FieldChange>& changes) {
  constexpr std::string_view kPrefix = "references.";
  constexpr std::string_view kSuffix = ".added";
  for (const core::ticket::FieldChange& change : changes) {
    std::string_view field = change.field;
    // The length test keeps prefix and suffix from sharing a dot. "references.added" has 16
    // characters, starts with one and ends with the other, but is shorter than 11 + 6 = 17;
    // without the test the subtraction below would wrap around and yield "added" as an id.
    if (field.size() < kPrefix.size() + kSuffix.size()) continue;
    if (field.substr(0, kPrefix.size()) != kPrefix) continue;
    if (field.substr(field.size() - kSuffix.size()) != kSuffix) continue;
    // For "references.r1.added", 19 characters long, this takes 19 - 11 - 6 = 2 characters from
    // position 11: "r1". The first matching change decides.
    return std::string(field.substr(kPrefix.size(), field.size() - kPrefix.size() - kSuffix.size()));
  }
  return std::nullopt;
}

}  // namespace

Result<support::Json> ticket_create(const Options& options) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  const core::project::Project& project = opened.document.project();

  core::storage::NewTicket request;
  request.labels = options.many("label");
  TW_RETURN_IF_ERROR(check_labels(request.labels, project));
  TW_ASSIGN_OR_RETURN(request.title, options.require("title"));
  TW_ASSIGN_OR_RETURN(request.properties.type, property_value(options, project, Property::kType));
  TW_ASSIGN_OR_RETURN(request.properties.due, property_value(options, project, Property::kDue));
  TW_ASSIGN_OR_RETURN(request.properties.start, property_value(options, project, Property::kStart));
  TW_ASSIGN_OR_RETURN(request.properties.estimate, property_value(options, project, Property::kEstimate));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> text, description(options));
  if (text) request.description = std::move(*text);
  TW_ASSIGN_OR_RETURN(request.status, status(options));
  TW_ASSIGN_OR_RETURN(request.priority, priority(options));
  for (std::string& item : options.many("checklist")) request.checklist.push_back({std::move(item), false});

  std::string time = now();
  TW_ASSIGN_OR_RETURN(core::ticket::Actor actor, author(options));
  // Preparing claims the key by making its folder, so all options are read before this point: a
  // bad one returns early and leaves no claimed folder behind. The key is known only from here on,
  // as write.key.
  TW_ASSIGN_OR_RETURN(core::model::TicketWrite write,
                      core::storage::prepare_new_ticket_as(opened.root, project.key, request, time, actor));
  Status written = core::storage::atomic_write("Creating the ticket", write.path, write.text);
  if (!written.ok()) {
    // The key was claimed by its empty folder; give it back.
    core::storage::discard_claimed_ticket_directory(write);
    return written.error();
  }
  // The claim is confirmed only once the ticket file is in place. A failure here is returned
  // instead of the detail.
  TW_RETURN_IF_ERROR(core::storage::confirm_claimed_ticket_directory(write));
  return show_detail(opened, write.key);
}

// Gathers all the options into one TicketEdit, so that everything asked for in a command reaches
// the file in a single replacement or not at all.
Result<support::Json> ticket_edit(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::string key, options.subject());
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  const core::project::Project& project = opened.document.project();

  TicketEdit edit;
  std::vector<std::string> labels = options.many("label");
  bool clear_labels = options.has("clear-labels");
  if (clear_labels && !labels.empty()) return AppError::parse_failed("--clear-labels and --label disagree");
  if (clear_labels) {
    // A list that is set but empty is not the same as one that is unset: --clear-labels gives the
    // empty list, --label a --label b gives {a, b}, and with neither option the field stays unset.
    // The empty list skips check_labels, having nothing to check.
    edit.labels.emplace();
  } else if (!labels.empty()) {
    TW_RETURN_IF_ERROR(check_labels(labels, project));
    edit.labels = std::move(labels);
  }

  bool archive = options.has("archive");
  bool unarchive = options.has("unarchive");
  if (archive && unarchive) return AppError::parse_failed("--archive and --unarchive disagree");
  // Neither option leaves the field as TicketEdit starts it, so an edit that says nothing about
  // archiving does not turn into archived = false.
  if (archive) edit.archived = true;
  if (unarchive) edit.archived = false;

  TW_ASSIGN_OR_RETURN(edit.title, options.one("title"));
  TW_ASSIGN_OR_RETURN(edit.status, status(options));
  TW_ASSIGN_OR_RETURN(edit.priority, priority(options));
  TW_ASSIGN_OR_RETURN(edit.type, property_edit(options, project, Property::kType));
  TW_ASSIGN_OR_RETURN(edit.due, property_edit(options, project, Property::kDue));
  TW_ASSIGN_OR_RETURN(edit.start, property_edit(options, project, Property::kStart));
  TW_ASSIGN_OR_RETURN(edit.estimate, property_edit(options, project, Property::kEstimate));
  TW_ASSIGN_OR_RETURN(edit.description, description(options));
  edit.checklist = toggles(options);
  TW_ASSIGN_OR_RETURN(edit.move_checklist_item, moved_item(options));
  TW_ASSIGN_OR_RETURN(edit.edit_checklist_item, edited_item(options));
  TW_ASSIGN_OR_RETURN(edit.remove_checklist_item, options.one("remove-item"));
  edit.add_checklist_items = options.many("add-checklist");
  TW_ASSIGN_OR_RETURN(edit.comment, options.one("comment"));
  // This looks at the edit as a whole, so it has to come after the last checklist field is filled;
  // a field set below it would go unchecked.
  TW_RETURN_IF_ERROR(check_checklist_agrees(edit));

  // This first read only supplies the hash the edit is checked against.
  TW_ASSIGN_OR_RETURN(core::model::TicketDetail before,
                      core::ticket_store::read_ticket_detail(opened.root, project.key, key));
  std::string time = now();
  TW_ASSIGN_OR_RETURN(core::ticket::Actor actor, author(options));
  TW_ASSIGN_OR_RETURN(core::model::TicketWrite write,
                      core::ticket_store::prepare_ticket_edit_as(opened.root, project.key, key, edit,
                                                                 before.content_hash, time, actor));
  TW_RETURN_IF_ERROR(commit_edit(write));
  // The file has changed by now, so an error from this step does not mean that the edit was
  // refused.
  TW_ASSIGN_OR_RETURN(const core::model::TicketDetail after, written_detail(opened, write));
  return detail_json(after);
}

// The rows come back as finished text: run_keeping prints a PrintedJson with a newline added and
// does not pass it through render.
Result<PrintedJson> ticket_list(const Options& options) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  return list_rows(opened.root, opened.document.project().key);
}

// The key is read before the project is opened, so a missing key is reported even where there is
// no project to open.
Result<support::Json> ticket_show(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::string key, options.subject());
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  return show_detail(opened, key);
}

Result<support::Json> ticket_attach(const Options& options) {
  // The count of positionals is checked before any option: with one missing,
  // the usage line says more than a complaint about --name would.
  if (options.positionals().size() != 2) return AppError::parse_failed(std::string(kAttachUsage));
  const std::string& key = options.positionals()[0];
  std::filesystem::path source(options.positionals()[1]);
  TW_ASSIGN_OR_RETURN(std::optional<std::string> name, options.one("name"));
  if (name && !is_single_line(*name)) return AppError::parse_failed("name is a single non-empty line");
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  const std::string& project_key = opened.document.project().key;

  TW_ASSIGN_OR_RETURN(core::model::TicketDetail before,
                      core::ticket_store::read_ticket_detail(opened.root, project_key, key));
  std::string time = now();
  TW_ASSIGN_OR_RETURN(core::ticket::Actor actor, author(options));
  // A view into `name`, not a copy, so `name` has to stay alive and unchanged until the attachment
  // is prepared. Without --name it stays unset.
  std::optional<std::string_view> display;
  if (name) display = *name;
  TW_ASSIGN_OR_RETURN(core::ticket_store::PreparedAttachment prepared,
                      core::ticket_store::prepare_attachment_file(opened.root, project_key, key, source, display,
                                                                  before.content_hash, time, actor));
  // The copy is in the attachments folder by now; when this fails it stays
  // there unregistered, and the ticket's detail lists it as a stray file.
  TW_RETURN_IF_ERROR(commit_edit(prepared.write));
  // Only the new attachment and its link are printed, both taken from the prepared result, so the
  // ticket is not read again after the commit.
  support::Json out = support::Json::object();
  out["attachment"] = support::to_sorted(core::ticket::to_json(prepared.attachment));
  out["markdown"] = prepared.markdown_link;
  return out;
}

Result<support::Json> ticket_reference(const Options& options) {
  if (options.positionals().size() != 2) return AppError::parse_failed(std::string(kReferenceUsage));
  const std::string& key = options.positionals()[0];
  // A relative path means what it means to the shell the command was typed
  // in, not to the project folder.
  std::filesystem::path document(options.positionals()[1]);
  // Typed in /work/app, "docs/spec.md" becomes /work/app/docs/spec.md. The parts are only joined,
  // not normalized, so "../notes.md" becomes /work/app/../notes.md. An absolute path is taken as
  // given.
  if (!document.is_absolute()) {
    std::error_code error;
    std::filesystem::path working = std::filesystem::current_path(error);
    if (error) return AppError::io("Reading the working directory", ".", error);
    document = working / document;
  }
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  const std::string& project_key = opened.document.project().key;

  TW_ASSIGN_OR_RETURN(core::model::TicketDetail before,
                      core::ticket_store::read_ticket_detail(opened.root, project_key, key));
  TicketEdit edit;
  edit.add_reference = document.string();
  std::string time = now();
  TW_ASSIGN_OR_RETURN(core::ticket::Actor actor, author(options));
  TW_ASSIGN_OR_RETURN(core::model::TicketWrite write,
                      core::ticket_store::prepare_ticket_edit_as(opened.root, project_key, key, edit,
                                                                 before.content_hash, time, actor));
  TW_RETURN_IF_ERROR(commit_edit(write));

  // The caller supplied only a path; the id of the new reference is learned from the changes the
  // prepared write lists.
  std::optional<std::string> id = added_reference_id(write.changes);
  if (!id) return AppError(ErrorCode::kInternal, "The reference was not recorded", /*recoverable=*/false);
  TW_ASSIGN_OR_RETURN(const core::model::TicketDetail after, written_detail(opened, write));
  support::Json out = support::Json::object();
  // Set to null first so that the answer has this member in every case. It stays null when the
  // written detail has no ticket or none of its references carries the id.
  out["reference"] = nullptr;
  if (after.ticket) {
    for (const core::ticket::Reference& reference : after.ticket->references) {
      if (reference.id == *id) {
        out["reference"] = support::to_sorted(core::ticket::to_json(reference));
        break;
      }
    }
  }
  return out;
}

// Takes no content hash and does not go through commit_edit: renumber_ticket_as receives both the
// key and the required id, and its result is what gets printed.
Result<support::Json> ticket_renumber(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::string key, options.subject());
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  TW_ASSIGN_OR_RETURN(std::string id, options.require("id"));
  std::string time = now();
  TW_ASSIGN_OR_RETURN(core::ticket::Actor actor, author(options));
  TW_ASSIGN_OR_RETURN(
      core::storage::Renumbered renumbered,
      core::storage::renumber_ticket_as(opened.root, opened.document.project().key, key, id, time, actor));
  return core::storage::to_json(renumbered);
}

}  // namespace tarnwick::cli
