// The project and label commands, and the two steps every project and
// ticket command takes to find its project folder.
#ifndef TARNWICK_CLI_PROJECT_COMMANDS_H_
#define TARNWICK_CLI_PROJECT_COMMANDS_H_

#include <filesystem>

#include "cli/options.h"
#include "core/error/result.h"
#include "core/project/project_document.h"
#include "support/json.h"

namespace tarnwick::cli {

// The folder of --path (default "."), canonical: absolute, links resolved.
// It is not checked for being a folder here. Failure: the "Resolving the
// project folder" file error for the folder as given.
Result<std::filesystem::path> existing_directory(const Options& options);

// The project folder read as a project, its agent instruction files brought
// up to date on the way. --path names the project folder itself: a file, or
// a folder inside a project, is refused (io, recoverable) as "{path} is a
// file, not a project folder ..." or "{path} is not a project folder: it
// holds no .tarnwick/tarnwick.yaml.", followed, when a folder above holds a
// project, by "The nearest project folder above it is {folder}; give --path
// that folder." (context path, nearestProjectPath). Elsewhere the store's
// reading error says the project file is missing.
// A failure to update those files is not reported: a read-only project
// still opens.
struct OpenedProject {
  std::filesystem::path root;
  core::project::ProjectDocument document;
};
Result<OpenedProject> open_project(const Options& options);

// The printed reference of a project outside the registry: not starred,
// reachable, order 0, `rootPath` the root's text.
support::Json reference(const core::project::ProjectDocument& document, const std::filesystem::path& root);

// Handlers: the parsed options of their command -> the printed value.
Result<support::Json> project_init(const Options& options);
Result<support::Json> project_show(const Options& options);
Result<support::Json> project_register(const Options& options);
Result<support::Json> label_add(const Options& options);

}  // namespace tarnwick::cli

#endif  // TARNWICK_CLI_PROJECT_COMMANDS_H_
