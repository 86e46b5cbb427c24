#include "cli/ticket_commands.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "cli/author.h"
#include "cli/pending.h"
#include "cli/project_commands.h"

namespace tarnwick::cli {

namespace {

constexpr std::string_view kAttachUsage =
    "Usage: tarnwick ticket attach <KEY> <FILE> [--name <NAME>] --agent-id <ID> [--agent-name <NAME>]";
constexpr std::string_view kReferenceUsage =
    "Usage: tarnwick ticket reference <KEY> <PATH> --agent-id <ID> [--agent-name <NAME>]";

// Ticket work needs the store; everything before that is checked here.
Result<support::Json> with_project(const Options& options, std::string_view step) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  (void)opened;
  return not_built_yet(step);
}

}  // namespace

Result<support::Json> ticket_create(const Options& options) { return with_project(options, "the ticket store"); }

Result<support::Json> ticket_edit(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::string key, options.subject());
  (void)key;
  return with_project(options, "the ticket store");
}

Result<support::Json> ticket_list(const Options& options) { return with_project(options, "the ticket store"); }

Result<support::Json> ticket_show(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::string key, options.subject());
  (void)key;
  return with_project(options, "the ticket store");
}

Result<support::Json> ticket_attach(const Options& options) {
  // The count of positionals is checked before any option: with one missing,
  // the usage line says more than a complaint about --name would.
  if (options.positionals().size() != 2) return AppError::parse_failed(std::string(kAttachUsage));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> name, options.one("name"));
  if (name && !is_single_line(*name)) return AppError::parse_failed("name is a single non-empty line");
  return with_project(options, "the attachment store");
}

Result<support::Json> ticket_reference(const Options& options) {
  if (options.positionals().size() != 2) return AppError::parse_failed(std::string(kReferenceUsage));
  std::filesystem::path document(options.positionals()[1]);
  if (!document.is_absolute()) {
    std::error_code error;
    std::filesystem::path working = std::filesystem::current_path(error);
    if (error) return AppError::io("Reading the working directory", ".", error);
    document = working / document;
  }
  return with_project(options, "the ticket store");
}

Result<support::Json> ticket_renumber(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::string key, options.subject());
  (void)key;
  return with_project(options, "ticket renumbering");
}

}  // namespace tarnwick::cli
