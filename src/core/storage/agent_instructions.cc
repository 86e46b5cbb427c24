#include "core/storage/agent_instructions.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/project/agent_files.h"
#include "core/storage/atomic_write.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/writers_lock.h"

namespace tarnwick::core::storage {
namespace {

constexpr std::string_view kUpdatingInstructions = "Updating the project's agent instructions";

// Creates PROJECT.md; answers whether this call created it.
Result<bool> create_project_instructions(FileSystem& fs, const std::filesystem::path& root) {
  const std::filesystem::path path = project_instructions_path(root);
  int fd = -1;
  if (const std::error_code error = fs.create_new_file(path, 0666, &fd)) {
    if (error == std::errc::file_exists) return false;
    return AppError::io(kCreatingTheProject, path, error);
  }
  std::error_code error = write_all(fs, fd, project::kProjectInstructionsText);
  const std::error_code closed = fs.close(fd);
  if (!error) error = closed;
  if (error) {
    // The name was claimed by this call, so the part-written file is ours to
    // take back; left in place it would count as the user's file and never
    // be completed.
    (void)fs.remove(path);
    return AppError::io(kCreatingTheProject, path, error);
  }
  return true;
}

using Generated = std::vector<std::pair<std::filesystem::path, std::string>>;

// The generated files whose text on disk differs from what `document` makes.
Generated differing(FileSystem& fs, const std::filesystem::path& root, const project::ProjectDocument& document) {
  Generated stale;
  const std::pair<std::filesystem::path, std::string> generated[] = {
      {agents_file_path(root), project::render_agent_contract(document.project())},
      {claude_file_path(root), project::render_claude_pointer()},
  };
  for (const auto& [path, text] : generated) {
    // A file that cannot be read (missing, a link, not a regular file)
    // differs; the generated text is UTF-8, so bytes that are not can
    // never equal it.
    std::string current;
    if (fs.read_file(path, &current) || current != text) stale.emplace_back(path, text);
  }
  return stale;
}

}  // namespace

std::filesystem::path agents_file_path(const std::filesystem::path& root) {
  return project_folder_path(root) / project::kAgentsFileName;
}

std::filesystem::path claude_file_path(const std::filesystem::path& root) {
  return project_folder_path(root) / project::kClaudeFileName;
}

std::filesystem::path project_instructions_path(const std::filesystem::path& root) {
  return project_folder_path(root) / project::kProjectInstructionsFileName;
}

Status write_agent_instructions(const std::filesystem::path& root, const project::ProjectDocument& document) {
  return write_agent_instructions(system_file_system(), root, document);
}

Status write_agent_instructions(FileSystem& fs, const std::filesystem::path& root,
                                const project::ProjectDocument& document) {
  TW_RETURN_IF_ERROR(atomic_write(fs, kCreatingTheProject, agents_file_path(root),
                                  project::render_agent_contract(document.project())));
  return atomic_write(fs, kCreatingTheProject, claude_file_path(root), project::render_claude_pointer());
}

std::vector<std::filesystem::path> reconcile_agent_instructions(const std::filesystem::path& root,
                                                                const project::ProjectDocument& document) {
  return reconcile_agent_instructions(system_file_system(), root, document);
}

std::vector<std::filesystem::path> reconcile_agent_instructions(FileSystem& fs, const std::filesystem::path& root,
                                                                const project::ProjectDocument& document) {
  std::vector<std::filesystem::path> written;
  if (!differing(fs, root, document).empty()) {
    // Written under the project file's lock, from the file as it reads then:
    // a settings change made since the caller read it wrote the files of its
    // own, which the caller's older text must not replace. A lock held on
    // for long leaves the files to the next opening; a file that no longer
    // reads leaves them to the caller's text.
    const WritersLock lock(LockKind::kProjectFile, project_folder_path(root), LockMode::kExclusive, kReadPatience);
    if (!lock.busy()) {
      const Result<project::ProjectDocument> current = read_project(root);
      for (const auto& [path, text] : differing(fs, root, current.ok() ? *current : document)) {
        if (atomic_write(fs, kUpdatingInstructions, path, text).ok()) written.push_back(path);
      }
    }
  }
  if (!exists_following_links(project_instructions_path(root))) {
    const Result<bool> created = create_project_instructions(fs, root);
    if (created.ok() && *created) written.push_back(project_instructions_path(root));
  }
  return written;
}

Status write_project_instructions_if_absent(const std::filesystem::path& root) {
  return write_project_instructions_if_absent(system_file_system(), root);
}

Status write_project_instructions_if_absent(FileSystem& fs, const std::filesystem::path& root) {
  const Result<bool> created = create_project_instructions(fs, root);
  if (!created.ok()) return created.error();
  return {};
}

}  // namespace tarnwick::core::storage
