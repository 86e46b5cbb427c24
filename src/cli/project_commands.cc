#include "cli/project_commands.h"

#include <string>
#include <system_error>

#include "platform/data_folder.h"
#include "cli/pending.h"

namespace tarnwick::cli {

namespace {

constexpr std::string_view kDefaultTheme = "indigo";
constexpr std::string_view kDefaultLabelColor = "slate";

}  // namespace

Result<std::filesystem::path> existing_directory(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::optional<std::string> given, options.one("path"));
  std::filesystem::path folder(given.value_or("."));
  std::error_code error;
  std::filesystem::path root = std::filesystem::canonical(folder, error);
  if (error) return AppError::io("Resolving the project folder", folder, error);
  return root;
}

Result<OpenedProject> open_project(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::filesystem::path root, existing_directory(options));
  (void)root;
  return not_built_yet("reading the project file");
}

Result<support::Json> project_init(const Options& options) {
  // The folder comes first: a mistyped --path is reported before a missing
  // option, since fixing it may be all the user needs.
  TW_ASSIGN_OR_RETURN(std::filesystem::path root, existing_directory(options));
  TW_ASSIGN_OR_RETURN(std::string name, options.require("name"));
  TW_ASSIGN_OR_RETURN(std::string key, options.require("key"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> theme, options.one("theme"));
  TW_ASSIGN_OR_RETURN(std::filesystem::path data, platform::command_line_data_folder());
  (void)root, (void)name, (void)key, (void)theme, (void)data, (void)kDefaultTheme;
  return not_built_yet("the project registry");
}

Result<support::Json> project_show(const Options& options) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  (void)opened;
  return not_built_yet("the project reference");
}

Result<support::Json> project_register(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::filesystem::path root, existing_directory(options));
  TW_ASSIGN_OR_RETURN(std::filesystem::path data, platform::command_line_data_folder());
  (void)root, (void)data;
  return not_built_yet("the project registry");
}

Result<support::Json> label_add(const Options& options) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  TW_ASSIGN_OR_RETURN(std::string slug, options.require("slug"));
  TW_ASSIGN_OR_RETURN(std::string name, options.require("name"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> color, options.one("color"));
  (void)opened, (void)slug, (void)name, (void)color, (void)kDefaultLabelColor;
  return not_built_yet("the project document");
}

}  // namespace tarnwick::cli
