// Finding, reading and creating project folders on disk. A project is a
// folder whose .tarnwick subfolder holds the project file tarnwick.yaml
// (paths: project_paths.h); its format is core/project's.
//
// Creating a project writes, in order, the tickets folder (with any missing
// parents), the project file, AGENTS.md and CLAUDE.md, and PROJECT.md. The
// project file is claimed with a rename that never replaces anything, so of
// two creations racing in one folder exactly one wins, and the other leaves
// every file of the winner alone. A failed creation in a folder without
// .tarnwick removes what it wrote as far as it can; one in a folder whose
// .tarnwick existed removes nothing. Either way the error then names, in
// context leftBehindPaths and leftBehindReason, whatever the attempt left.
//
// No state; any thread may call these. Each overload without a FileSystem
// uses the real one.
#ifndef TARNWICK_CORE_STORAGE_PROJECT_STORE_H_
#define TARNWICK_CORE_STORAGE_PROJECT_STORE_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/error/result.h"
#include "core/project/project_document.h"
#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

// True when anything (following links) stands at root/.tarnwick/tarnwick.yaml;
// false on every error, a missing file included.
bool holds_project(const std::filesystem::path& root);

// The project file read whole, checked to be UTF-8 and parsed. Every read
// of it that a command or a write builds on comes here: the file is read
// once it holds still (still_file.h), so a person's save in place is waited
// out rather than a part of it taken for the project. Failures: AppError::io
// of "Reading project metadata"; being_written_error "tarnwick.yaml was being
// written; try again" (conflict, recoverable) when it was still being
// written after a moment; "tarnwick.yaml is not UTF-8: ..."
// (invalid_project); the parser's message as invalid_project, or as
// unsupported_version for a newer format. Each carries `path`.
Result<project::ProjectDocument> read_project(const std::filesystem::path& root);
Result<project::ProjectDocument> read_project(FileSystem& fs, const std::filesystem::path& root);

// A change of the project file by one of this system's writers: under the
// project file's writers' lock (writers_lock.h), reads the file again,
// applies `change` to what it holds now (answering the new text, or a
// diagnostic that refuses the change), writes it by replace_whole_file and
// then the agent instruction files, and answers the changed document. So
// two writers changing it at once each keep the other's change, and a
// person's edit saved between the read and the write is kept too: the
// change is applied again to what they saved. Failures: read_project's; the
// diagnostic as an AppError; busy_error "The project file" when the lock
// stayed held for kWholeFilePatience, lock_unavailable_error when there is
// no lock to take; replace_whole_file's. A failure of the agent files is
// answered after the project file was written.
using ProjectFileChange = std::function<error::Checked<std::string>(project::ProjectDocument&)>;
Result<project::ProjectDocument> change_project_file(FileSystem& fs, const std::filesystem::path& root,
                                                     const ProjectFileChange& change);

// Creates a project in `root` (the folder itself may be missing). `name` is
// stored trimmed; a missing theme is "indigo"; `created_at` is UTC RFC 3339
// text. Every refusal of the arguments comes before anything is written.
Result<project::ProjectDocument> initialize_project(const std::filesystem::path& root, std::string_view name,
                                                    std::string_view key, std::optional<std::string_view> theme,
                                                    std::string_view created_at);
Result<project::ProjectDocument> initialize_project(FileSystem& fs, const std::filesystem::path& root,
                                                    std::string_view name, std::string_view key,
                                                    std::optional<std::string_view> theme, std::string_view created_at);

// The paths a creation claims, in this order: AGENTS.md, CLAUDE.md,
// PROJECT.md, the project file, the tickets folder, the project folder.
std::vector<std::filesystem::path> project_initialization_paths(const std::filesystem::path& root);

// Removes the four files of a creation, then the tickets folder and the
// project folder when they are empty (never recursively), ignoring every
// failure; answers the claimed paths that still exist, in claim order.
std::vector<std::filesystem::path> cleanup_failed_project_initialization(const std::filesystem::path& root);
std::vector<std::filesystem::path> cleanup_failed_project_initialization(FileSystem& fs,
                                                                         const std::filesystem::path& root);

// The display text of each path, one per line, no line feed at the end.
std::string display_paths(const std::vector<std::filesystem::path>& paths);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_PROJECT_STORE_H_
