// Writing a project's instruction files for coding agents into its
// .tarnwick folder: the generated AGENTS.md and CLAUDE.md (texts from
// core/project/agent_files.h) and the user's own PROJECT.md.
//
// The generated files follow the project file: every settings change writes
// both (write_agent_instructions) and every opening of the project rewrites
// the ones that differ from what the project generates now
// (reconcile_agent_instructions). PROJECT.md belongs to the user: it is
// created once, by an exclusive create, and never written again.
//
// No state; any thread may call these. Each overload without a FileSystem
// uses the real one.
#ifndef TARNWICK_CORE_STORAGE_AGENT_INSTRUCTIONS_H_
#define TARNWICK_CORE_STORAGE_AGENT_INSTRUCTIONS_H_

#include <filesystem>
#include <vector>

#include "core/error/result.h"
#include "core/project/project_document.h"
#include "core/storage/file_system.h"

namespace tarnwick::core::storage {

// root/.tarnwick/AGENTS.md, CLAUDE.md and PROJECT.md.
std::filesystem::path agents_file_path(const std::filesystem::path& root);
std::filesystem::path claude_file_path(const std::filesystem::path& root);
std::filesystem::path project_instructions_path(const std::filesystem::path& root);

// Writes AGENTS.md, then CLAUDE.md, each with atomic_write under the action
// "Creating the project" (whoever the caller is). When AGENTS.md fails,
// CLAUDE.md is not touched; when CLAUDE.md fails, the new AGENTS.md stays.
Status write_agent_instructions(const std::filesystem::path& root, const project::ProjectDocument& document);
Status write_agent_instructions(FileSystem& fs, const std::filesystem::path& root,
                                const project::ProjectDocument& document);

// Brings the generated files up to date and creates a missing PROJECT.md.
// Answers the paths it wrote (AGENTS.md, CLAUDE.md, PROJECT.md in that
// order); a file it could not write is left as it was and not listed. Never
// fails: a read-only project still opens.
std::vector<std::filesystem::path> reconcile_agent_instructions(const std::filesystem::path& root,
                                                                const project::ProjectDocument& document);
std::vector<std::filesystem::path> reconcile_agent_instructions(FileSystem& fs, const std::filesystem::path& root,
                                                                const project::ProjectDocument& document);

// Creates PROJECT.md with "# Project instructions" unless the name exists
// (then: success, nothing written). Failures are AppError::io under the
// action "Creating the project".
Status write_project_instructions_if_absent(const std::filesystem::path& root);
Status write_project_instructions_if_absent(FileSystem& fs, const std::filesystem::path& root);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_AGENT_INSTRUCTIONS_H_
