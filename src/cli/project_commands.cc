#include "cli/project_commands.h"

#include <optional>
#include <string>
#include <system_error>

#include "cli/stores.h"
#include "core/model/project_reference.h"
#include "core/storage/agent_instructions.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/target_path.h"

namespace tarnwick::cli {

namespace {

constexpr std::string_view kDefaultTheme = "indigo";
constexpr std::string_view kDefaultLabelColor = "slate";

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The nearest folder from `folder` upward that holds a project.
std::optional<std::filesystem::path> nearest_project_from(std::filesystem::path folder) {
  for (;;) {
    if (core::storage::holds_project(folder)) return folder;
    if (folder == folder.root_path() || folder.empty()) return std::nullopt;
    folder = folder.parent_path();
  }
}

// --path names the project folder itself: a file, or a folder inside a
// project, is refused with where the project is (nothing is searched for
// in its place). A folder outside any project passes, and reading its
// project file then says what is missing.
Status check_project_folder(const std::filesystem::path& root) {
  if (core::storage::holds_project(root)) return {};
  const bool folder = is_folder(root);
  const std::optional<std::filesystem::path> nearest = nearest_project_from(root.parent_path());
  if (folder && !nearest) return {};
  const std::string shown = core::storage::display_path(root);
  std::string message = folder ? shown + " is not a project folder: it holds no .tarnwick/tarnwick.yaml."
                               : shown + " is a file, not a project folder (one that holds .tarnwick/tarnwick.yaml).";
  AppError error(ErrorCode::kIo, "", true);
  error.with_context("path", shown);
  if (nearest) {
    const std::string project = core::storage::display_path(*nearest);
    message += " The nearest project folder above it is " + project + "; give --path that folder.";
    error.with_context("nearestProjectPath", project);
  }
  error.set_message(std::move(message));
  return error;
}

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
  TW_RETURN_IF_ERROR(check_project_folder(root));
  TW_ASSIGN_OR_RETURN(core::project::ProjectDocument document, core::storage::read_project(root));
  // What could not be brought up to date is left for the next opening; the
  // command itself does not depend on those files.
  (void)core::storage::reconcile_agent_instructions(root, document);
  return OpenedProject{std::move(root), std::move(document)};
}

support::Json reference(const core::project::ProjectDocument& document, const std::filesystem::path& root) {
  return support::to_sorted(
      core::model::to_json(core::model::ProjectReference::from_project(document.project(), root.string())));
}

Result<support::Json> project_init(const Options& options) {
  // The folder comes first: a mistyped --path is reported before a missing
  // option, since fixing it may be all the user needs.
  TW_ASSIGN_OR_RETURN(std::filesystem::path root, existing_directory(options));
  if (!is_folder(root)) {
    return AppError(ErrorCode::kIo,
                    core::storage::display_path(root) + " is a file, not a folder: a project is made in a folder.",
                    true)
        .with_context("path", core::storage::display_path(root));
  }
  TW_ASSIGN_OR_RETURN(std::string name, options.require("name"));
  TW_ASSIGN_OR_RETURN(std::string key, options.require("key"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> theme, options.one("theme"));
  TW_ASSIGN_OR_RETURN(data_folder::DataFolderStores stores, data_folder_stores());
  TW_ASSIGN_OR_RETURN(core::model::ProjectReference entry,
                      stores.registry->create(root, name, key, theme.value_or(std::string(kDefaultTheme))));
  return support::to_sorted(core::model::to_json(entry));
}

Result<support::Json> project_show(const Options& options) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  return reference(opened.document, opened.root);
}

Result<support::Json> project_register(const Options& options) {
  TW_ASSIGN_OR_RETURN(std::filesystem::path root, existing_directory(options));
  TW_RETURN_IF_ERROR(check_project_folder(root));
  TW_ASSIGN_OR_RETURN(data_folder::DataFolderStores stores, data_folder_stores());
  // The agent files are not reconciled here: registering only records where
  // the project is.
  TW_ASSIGN_OR_RETURN(core::model::ProjectReference entry, stores.registry->register_project(root));
  return support::to_sorted(core::model::to_json(entry));
}

Result<support::Json> label_add(const Options& options) {
  TW_ASSIGN_OR_RETURN(OpenedProject opened, open_project(options));
  TW_ASSIGN_OR_RETURN(std::string slug, options.require("slug"));
  TW_ASSIGN_OR_RETURN(std::string name, options.require("name"));
  TW_ASSIGN_OR_RETURN(std::optional<std::string> color, options.one("color"));

  const std::string chosen_color = color.value_or(std::string(kDefaultLabelColor));
  // The label goes into the project file as it is when the lock is ours, so
  // labels other runs added since open_project read it are kept. A failure
  // of the agent files after that is still reported, and running the
  // command again says the label exists.
  TW_ASSIGN_OR_RETURN(core::project::ProjectDocument changed,
                      core::storage::change_project_file(core::storage::system_file_system(), opened.root,
                                                         [&](core::project::ProjectDocument& document) {
                                                           return document.add_label(slug, name, chosen_color);
                                                         }));
  return reference(changed, opened.root);
}

}  // namespace tarnwick::cli
