#include "core/storage/project_store.h"

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <utility>

#include "core/project/grammar.h"
#include "core/project/new_project.h"
#include "core/project/project.h"
#include "core/storage/agent_instructions.h"
#include "core/storage/atomic_write.h"
#include "core/storage/project_paths.h"
#include "core/storage/still_file.h"
#include "core/storage/target_path.h"
#include "core/storage/writers_lock.h"
#include "support/random.h"
#include "support/utf8.h"
#include "support/utf8_error.h"
#include "support/utf8_lenient.h"

namespace tarnwick::core::storage {
namespace {

constexpr std::string_view kReadingProject = "Reading project metadata";
constexpr std::string_view kCreatingTheFolder = "Creating the project folder";
constexpr std::string_view kSavingSettings = "Saving project settings";
constexpr size_t kMaxProjectNameLength = 120;

bool is_directory_following_links(const std::filesystem::path& path) {
  struct stat info {};
  return !holds_nul(path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

AppError already_holds_project(const std::filesystem::path& root) {
  return AppError::invalid_project("This folder already holds a Tarnwick project")
      .with_context("path", display_path(project_file_path(root)));
}

// Creates `path` with every missing parent, 0777 less the creation mask; a
// folder already there (or made by someone else meanwhile) is fine.
std::error_code make_directories(FileSystem& fs, const std::filesystem::path& path) {
  std::error_code error = fs.make_directory(path, 0777);
  if (!error) return {};
  if (error == std::errc::file_exists) return is_directory_following_links(path) ? std::error_code() : error;
  if (error != std::errc::no_such_file_or_directory) return error;
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || parent == path) return error;
  if (const std::error_code made = make_directories(fs, parent)) return made;
  error = fs.make_directory(path, 0777);
  if (error == std::errc::file_exists && is_directory_following_links(path)) return {};
  return error;
}

// Writes the project file with a rename that fails when anything stands
// there. A plain replacing rename would let two creations racing in one
// folder both "succeed", the second one writing over the first project's
// identity. A file that is kPlaced is ours, whatever followed; one kTaken
// belongs to the creation that got there first, with everything around it.
Status claim_project_file(FileSystem& fs, const std::filesystem::path& root, std::string_view text, NewFile* claim) {
  Status written = write_new_file(fs, kCreatingTheProject, project_file_path(root), text, claim);
  if (*claim == NewFile::kTaken) return already_holds_project(root);
  return written;
}

std::vector<std::filesystem::path> existing_claimed_paths(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> existing;
  for (std::filesystem::path& path : project_initialization_paths(root)) {
    if (exists_following_links(path)) existing.push_back(std::move(path));
  }
  return existing;
}

// The clean-up after a failed creation in a folder that had no .tarnwick.
// Only a creation that claimed the project file wrote any of the four files;
// one that did not removes none of them, and leaves even the empty folders
// alone once a project file stands there (another creation's project).
std::vector<std::filesystem::path> clean_up(FileSystem& fs, const std::filesystem::path& root, NewFile claim) {
  if (claim == NewFile::kPlaced) return cleanup_failed_project_initialization(fs, root);
  if (!exists_following_links(project_file_path(root))) {
    (void)fs.remove(tickets_folder_path(root));
    (void)fs.remove(project_folder_path(root));
  }
  return existing_claimed_paths(root);
}

}  // namespace

bool holds_project(const std::filesystem::path& root) { return exists_following_links(project_file_path(root)); }

namespace {

// The project file's bytes, checked to be UTF-8 and parsed.
Result<project::ProjectDocument> parse_project_file(const std::filesystem::path& path, const std::string& bytes) {
  if (!support::is_valid_utf8(bytes)) {
    return AppError::invalid_project(std::string(kProjectFileName) +
                                     " is not UTF-8: " + support::describe_invalid_utf8(bytes))
        .with_context("path", display_path(path));
  }
  error::Checked<project::ProjectDocument> parsed = project::ProjectDocument::parse(bytes);
  if (!parsed.ok()) {
    const Diagnostic& diagnostic = parsed.diagnostic();
    const ErrorCode code =
        diagnostic.code == ErrorCode::kUnsupportedVersion ? ErrorCode::kUnsupportedVersion : ErrorCode::kInvalidProject;
    // Recoverable either way: the user can fix or replace the file.
    return AppError(code, diagnostic.message, true).with_context("path", display_path(path));
  }
  return std::move(parsed).value();
}

}  // namespace

Result<project::ProjectDocument> read_project(const std::filesystem::path& root) {
  return read_project(system_file_system(), root);
}

Result<project::ProjectDocument> read_project(FileSystem& fs, const std::filesystem::path& root) {
  const std::filesystem::path path = project_file_path(root);
  std::string bytes;
  // The project file may be a link to where it is kept; follow it.
  if (const std::error_code error = read_still_file(fs, path, FinalLink::kFollow, &bytes)) {
    if (error == being_written_code()) return being_written_error(path);
    return AppError::io(kReadingProject, path, error);
  }
  return parse_project_file(path, bytes);
}

Result<project::ProjectDocument> change_project_file(FileSystem& fs, const std::filesystem::path& root,
                                                     const ProjectFileChange& change) {
  const std::filesystem::path path = project_file_path(root);
  // Never without the lock: two writers reading the file at once would each
  // write back only their own change.
  const WritersLock lock(LockKind::kProjectFile, project_folder_path(root), LockMode::kExclusive, kWholeFilePatience);
  TW_RETURN_IF_ERROR(lock.refusal("The project file", path));
  // Replaced by exchange-and-compare, so a person's edit saved between the
  // read and the write is not written over: the change is made again from
  // what they saved.
  std::optional<project::ProjectDocument> changed;
  const WholeFile file{path, "The project file", kReadingProject, kSavingSettings, FinalLink::kFollow};
  TW_RETURN_IF_ERROR(
      replace_whole_file(fs, file, [&](const std::optional<std::string>& current) -> Result<std::string> {
        if (!current)
          return AppError::io(kReadingProject, path, std::make_error_code(std::errc::no_such_file_or_directory));
        TW_ASSIGN_OR_RETURN(project::ProjectDocument document, parse_project_file(path, *current));
        error::Checked<std::string> text = change(document);
        if (!text.ok()) return std::move(text).diagnostic().to_app_error();
        changed = std::move(document);
        return std::move(text).value();
      }));
  TW_RETURN_IF_ERROR(write_agent_instructions(fs, root, *changed));
  return std::move(*changed);
}

Result<project::ProjectDocument> initialize_project(const std::filesystem::path& root, std::string_view name,
                                                    std::string_view key, std::optional<std::string_view> theme,
                                                    std::string_view created_at) {
  return initialize_project(system_file_system(), root, name, key, theme, created_at);
}

Result<project::ProjectDocument> initialize_project(FileSystem& fs, const std::filesystem::path& root,
                                                    std::string_view name, std::string_view key,
                                                    std::optional<std::string_view> theme,
                                                    std::string_view created_at) {
  if (holds_project(root)) return already_holds_project(root);
  const std::string theme_id(theme.value_or(project::kDefaultTheme));
  const std::string_view trimmed = support::trim(name);
  if (trimmed.empty() || support::lenient_scalar_count(trimmed) > kMaxProjectNameLength ||
      trimmed.find('\n') != std::string_view::npos) {
    return AppError::invalid_project("A project name is a single line of 1 to 120 characters");
  }
  if (!project::is_project_key(key)) {
    return AppError::invalid_project(
               "Project key must start with a letter and use only uppercase letters and digits, such as TW")
        .with_context("projectKey", std::string(key));
  }
  if (!project::is_theme_id(theme_id)) {
    return AppError::invalid_project("Theme must be a preset id with no spaces, such as indigo")
        .with_context("theme", theme_id);
  }

  const std::string text = project::render_new_project(support::uuid_v4(), trimmed, key, theme_id, created_at);
  error::Checked<project::ProjectDocument> parsed = project::ProjectDocument::parse(text);
  if (!parsed.ok()) return AppError(ErrorCode::kInternal, parsed.diagnostic().message, false);

  const std::vector<std::filesystem::path> pre_existing = existing_claimed_paths(root);
  const bool folder_existed = exists_following_links(project_folder_path(root));

  NewFile claim = NewFile::kNotWritten;
  Status written;
  if (const std::error_code error = make_directories(fs, tickets_folder_path(root))) {
    written = AppError::io(kCreatingTheFolder, tickets_folder_path(root), error);
  } else {
    written = claim_project_file(fs, root, text, &claim);
    if (written.ok()) written = write_agent_instructions(fs, root, *parsed);
    if (written.ok()) written = write_project_instructions_if_absent(fs, root);
  }
  if (written.ok()) return std::move(parsed).value();

  AppError error = std::move(written).error();
  // Everything there now belongs to the creation that won; ours wrote
  // nothing but folders that project needs.
  if (claim == NewFile::kTaken) return error;

  std::vector<std::filesystem::path> left_behind;
  std::string_view reason;
  if (folder_existed) {
    // Files of an earlier project or of the user may be in there: touch
    // nothing, and name only what this attempt added.
    const std::set<std::filesystem::path> before(pre_existing.begin(), pre_existing.end());
    for (std::filesystem::path& path : existing_claimed_paths(root)) {
      if (!before.contains(path)) left_behind.push_back(std::move(path));
    }
    reason = "Cleanup was skipped because .tarnwick existed before this create attempt";
  } else {
    left_behind = clean_up(fs, root, claim);
    reason = "Cleanup was attempted, but these claimed paths remained";
  }
  if (!left_behind.empty()) {
    error.with_context("leftBehindPaths", display_paths(left_behind));
    error.with_context("leftBehindReason", std::string(reason));
  }
  return error;
}

std::vector<std::filesystem::path> project_initialization_paths(const std::filesystem::path& root) {
  return {agents_file_path(root),  claude_file_path(root),    project_instructions_path(root),
          project_file_path(root), tickets_folder_path(root), project_folder_path(root)};
}

std::vector<std::filesystem::path> cleanup_failed_project_initialization(const std::filesystem::path& root) {
  return cleanup_failed_project_initialization(system_file_system(), root);
}

std::vector<std::filesystem::path> cleanup_failed_project_initialization(FileSystem& fs,
                                                                         const std::filesystem::path& root) {
  for (const std::filesystem::path& file :
       {agents_file_path(root), claude_file_path(root), project_instructions_path(root), project_file_path(root)}) {
    (void)fs.remove(file);
  }
  // FileSystem::remove takes a folder only when it is empty.
  (void)fs.remove(tickets_folder_path(root));
  (void)fs.remove(project_folder_path(root));
  return existing_claimed_paths(root);
}

std::string display_paths(const std::vector<std::filesystem::path>& paths) {
  std::string out;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += '\n';
    out += display_path(paths[i]);
  }
  return out;
}

}  // namespace tarnwick::core::storage
