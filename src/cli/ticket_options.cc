#include "cli/ticket_options.h"

#include <cerrno>
#include <system_error>

#include "core/storage/file_system.h"
#include "support/debug_quote.h"
#include "support/utf8.h"

namespace tarnwick::cli {

using core::ticket::ChecklistMove;
using core::ticket::ChecklistTextEdit;
using core::ticket::ChecklistToggle;
using core::ticket::ClearableText;
using core::ticket::Priority;
using core::ticket::Property;
using core::ticket::TicketEdit;

namespace {

AppError not_one_of(std::string_view option, const std::string& words, std::string_view value) {
  return AppError::parse_failed(std::string(option) + " is one of " + words + "; found " +
                                support::debug_quoted(value));
}

// The edit that only clears `property`: the project's edit rules judge it
// the way they judge any edit, so clearing a property that is off is refused
// with the same words as setting it.
TicketEdit clearing(Property property) {
  TicketEdit edit;
  switch (property) {
    case Property::kType:
      edit.type = ClearableText::removal();
      break;
    case Property::kDue:
      edit.due = ClearableText::removal();
      break;
    case Property::kStart:
      edit.start = ClearableText::removal();
      break;
    case Property::kEstimate:
      edit.estimate = ClearableText::removal();
      break;
  }
  return edit;
}

Result<std::string> accepted(const core::project::Project& project, Property property, std::string_view value) {
  auto normalised = project.properties.accept(property, value);
  if (!normalised.ok()) return std::move(normalised).diagnostic().to_app_error();
  return std::move(normalised).value();
}

// The file the user names is read through a link to it, as a shell user
// expects; anything but a regular file (a FIFO, a device) is refused rather
// than waited on or read without end.
Result<std::string> read_description_file(const std::string& file) {
  constexpr std::string_view kAction = "Reading the description";
  std::string bytes;
  if (const std::error_code error = core::storage::read_regular_file(file, core::storage::FinalLink::kFollow, &bytes)) {
    return AppError::io(kAction, file, error);
  }
  if (!support::is_valid_utf8(bytes)) return AppError::io_errno(kAction, file, EILSEQ);
  return bytes;
}

}  // namespace

Result<std::optional<core::ticket::Status>> status(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> word, options.one("status"));
  if (!word) return std::optional<core::ticket::Status>();
  std::optional<core::ticket::Status> parsed = core::ticket::Status::parse(*word);
  if (!parsed) return not_one_of("status", core::ticket::Status::allowed_words(), *word);
  return parsed;
}

Result<std::optional<Priority>> priority(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> word, options.one("priority"));
  if (!word) return std::optional<Priority>();
  std::optional<Priority> parsed = Priority::parse(*word);
  if (!parsed) return not_one_of("priority", Priority::allowed_words(), *word);
  return parsed;
}

Status check_labels(const std::vector<std::string>& slugs, const core::project::Project& project) {
  for (const std::string& slug : slugs) {
    if (project.labels.find(slug) != project.labels.end()) continue;
    return AppError::parse_failed("The label " + support::debug_quoted(slug) +
                                  " is not defined in this project. Define it first with: tarnwick label add --slug " +
                                  slug + " --name <name>");
  }
  return ok_status();
}

PropertyFlags property_flags(Property property) {
  std::string option(property.word());
  return {option, "clear-" + option};
}

Result<std::optional<std::string>> property_value(const Options& options, const core::project::Project& project,
                                                  Property property) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> value, options.one(property_flags(property).option));
  if (!value) return std::optional<std::string>();
  TW_ASSIGN_OR_RETURN(std::string normalised, accepted(project, property, *value));
  return std::optional<std::string>(std::move(normalised));
}

Result<ClearableText> property_edit(const Options& options, const core::project::Project& project, Property property) {
  PropertyFlags flags = property_flags(property);
  TW_ASSIGN_OR_RETURN(std::optional<std::string> value, options.one(flags.option));
  bool cleared = options.has(flags.clear);
  if (value && cleared) return AppError::parse_failed("--" + flags.option + " and --" + flags.clear + " disagree");
  if (!value && !cleared) return ClearableText();
  if (!project.properties.enabled(property)) {
    auto refusal = project.properties.accept_edit(clearing(property));
    if (!refusal.ok()) return std::move(refusal).diagnostic().to_app_error();
  }
  if (cleared) return ClearableText::removal();
  TW_ASSIGN_OR_RETURN(std::string normalised, accepted(project, property, *value));
  return ClearableText::set(std::move(normalised));
}

Result<std::optional<std::string>> description(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> text, options.one("description"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> file, options.one("description-file"));
  if (text && file) return AppError::parse_failed("--description and --description-file disagree");
  if (file) {
    TW_ASSIGN_OR_RETURN(std::string read, read_description_file(*file));
    return std::optional<std::string>(std::move(read));
  }
  return text;
}

std::vector<ChecklistToggle> toggles(const Options& options) {
  std::vector<ChecklistToggle> out;
  for (std::string& id : options.many("check")) out.push_back({std::move(id), true});
  for (std::string& id : options.many("uncheck")) out.push_back({std::move(id), false});
  return out;
}

Result<std::optional<ChecklistMove>> moved_item(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> after, options.one("after"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> item, options.one("move-item"));
  if (item) return std::optional<ChecklistMove>(ChecklistMove{std::move(*item), std::move(after)});
  if (after) return AppError::parse_failed("--after needs --move-item");
  return std::optional<ChecklistMove>();
}

Result<std::optional<ChecklistTextEdit>> edited_item(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> text, options.one("item-text"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> item, options.one("edit-item"));
  if (item && text) return std::optional<ChecklistTextEdit>(ChecklistTextEdit{std::move(*item), std::move(*text)});
  if (item) return AppError::parse_failed("--edit-item needs --item-text");
  if (text) return AppError::parse_failed("--item-text needs --edit-item");
  return std::optional<ChecklistTextEdit>();
}

}  // namespace tarnwick::cli
