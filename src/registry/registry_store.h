// RegistryStore: the list of projects the user works with, kept in the data
// folder as `project-registry.json` (format: registry_file.h) with the
// previous version of that file in `project-registry.backup.json`.
//
// The store is also the one path by which the application changes a
// project's settings: each settings operation reads the project file,
// changes it through the project document, writes it back, rewrites the
// agent instruction files and records the changed entry.
//
// Threads and processes: any thread may call any operation. One
// reader-writer lock guards the list. Readers (find, list) copy entries and
// refresh the copies from their folders under the read lock; they never
// read the registry file again, so a list is the one read at load or left
// by this store's last change. A change takes the write lock and then the
// registry's writers' lock among this system's processes (writers_lock.h),
// reads the registry file again and, when it parses, applies the change to
// what the file holds (so a project another process registered meanwhile is
// kept, and one it removed stays removed), saves the new list (backup
// first), and only then publishes it; a failed save leaves memory and file
// as they were. A registry lock held by someone else for kWholeFilePatience
// refuses the change with busy_error "The project list", and one that
// cannot be had at all with lock_unavailable_error. The settings
// operations hold no lock of the list while they change the project file
// (change_project_file, under the project file's own writers' lock); they
// take turns among themselves (settings_mutex_) as well.
#ifndef TARNWICK_REGISTRY_REGISTRY_STORE_H_
#define TARNWICK_REGISTRY_REGISTRY_STORE_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/checked.h"
#include "core/error/result.h"
#include "core/model/project_reference.h"
#include "core/project/project.h"
#include "core/project/project_document.h"
#include "core/storage/file_system.h"
#include "core/storage/project_store.h"
#include "core/storage/writers_lock.h"
#include "core/ticket/vocabulary.h"
#include "registry/registry_file.h"
#include "support/writer_first_mutex.h"

namespace tarnwick::registry {

inline constexpr std::string_view kRegistryFileName = "project-registry.json";
inline constexpr std::string_view kBackupFileName = "project-registry.backup.json";

class RegistryStore {
 public:
  struct Options {
    // Every write of the registry, its backup and the project files goes
    // through this file system (tests inject faults here).
    core::storage::FileSystem* file_system = nullptr;  // nullptr: the real one
    // The creation time of new projects: UTC RFC 3339 with whole seconds
    // ("2025-03-01T09:30:00Z").
    std::function<std::string()> now = nullptr;  // nullptr: the system clock
  };

  // Creates the data folder when missing and reads the registry file. No
  // file: an empty list, nothing written. A file that does not read as a
  // registry: parse_failed "Project registry is invalid and was left
  // untouched: {}" with context path and backupPath, both files untouched.
  // A file that reads but has no backup yet: its bytes are copied to the
  // backup.
  static Result<std::unique_ptr<RegistryStore>> load(const std::filesystem::path& data_folder, Options options);
  static Result<std::unique_ptr<RegistryStore>> load(const std::filesystem::path& data_folder) {
    return load(data_folder, Options{});
  }

  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::filesystem::path& registry_path() const { return registry_path_; }
  const std::filesystem::path& backup_path() const { return backup_path_; }

  // Refreshed copies of every entry in list order.
  Entries list() const;
  // The refreshed first entry with the id; "Unknown project id: {}".
  Result<core::model::ProjectReference> find(std::string_view id) const;

  // Initialises a project in an existing folder and records it, under the
  // registry's lock taken first: when it is busy or there is none, nothing
  // is made. A project made whose entry then cannot be saved answers that
  // error, its message saying the project was made and naming the command
  // that records it (tarnwick project register --path ...), with context
  // createdPath.
  Result<core::model::ProjectReference> create(const std::filesystem::path& folder, std::string_view name,
                                               std::string_view key, std::string_view theme);
  // Records the project in `folder`; a registered project keeps its star and
  // place and takes the new path and settings.
  Result<core::model::ProjectReference> register_project(const std::filesystem::path& folder);
  // Records that project `id` now lives in `folder`; refuses a folder that
  // holds another project.
  Result<core::model::ProjectReference> relocate(std::string_view id, const std::filesystem::path& folder);
  // Drops every entry with the id. The project folder is not touched.
  Status remove(std::string_view id);
  // Places the entry right behind `after`, or first without one; answers
  // the refreshed list.
  Result<Entries> move_after(std::string_view id, std::optional<std::string_view> after);
  Result<core::model::ProjectReference> set_starred(std::string_view id, bool starred);

  // Settings operations: each answers the new entry.
  Result<core::model::ProjectReference> update_name(std::string_view id, std::string_view name);
  Result<core::model::ProjectReference> update_theme(std::string_view id, std::string_view theme);
  Result<core::model::ProjectReference> add_label(std::string_view id, std::string_view slug, std::string_view name,
                                                  std::string_view color);
  Result<core::model::ProjectReference> update_label(std::string_view id, std::string_view slug,
                                                     std::optional<std::string_view> name,
                                                     std::optional<std::string_view> color);
  Result<core::model::ProjectReference> remove_label(std::string_view id, std::string_view slug);
  Result<core::model::ProjectReference> add_type_value(std::string_view id, std::string_view slug,
                                                       std::string_view name, std::string_view color);
  Result<core::model::ProjectReference> update_type_value(std::string_view id, std::string_view slug,
                                                          std::optional<std::string_view> name,
                                                          std::optional<std::string_view> color);
  Result<core::model::ProjectReference> remove_type_value(std::string_view id, std::string_view slug);
  Result<core::model::ProjectReference> set_tshirt_scale(std::string_view id, const std::vector<std::string>& values);
  Result<core::model::ProjectReference> set_attention_days(std::string_view id, uint32_t days);
  Result<core::model::ProjectReference> set_estimate_system(std::string_view id, core::project::EstimateSystem system);
  Result<core::model::ProjectReference> set_property_enabled(std::string_view id, core::ticket::Property property,
                                                             bool enabled);
  Result<core::model::ProjectReference> set_estimate_conversion(std::string_view id, double hours_per_day,
                                                                double days_per_week);

 private:
  RegistryStore(std::filesystem::path registry_path, std::filesystem::path backup_path, Entries entries,
                Options options);

  using Setter = core::storage::ProjectFileChange;

  // The stored entry re-derived from its folder, or itself marked
  // unreachable when the folder cannot be read.
  core::model::ProjectReference refreshed(const core::model::ProjectReference& entry) const;
  // Records the entry (replacing one with its id, keeping that one's star)
  // and saves.
  Status remember(core::model::ProjectReference entry);
  Status remember_locked(core::model::ProjectReference entry, const core::storage::WritersLock* held)
      TW_REQUIRES(mutex_);
  // The registry's writers' lock among this system's processes, taken.
  std::unique_ptr<core::storage::WritersLock> lock_registry() const;
  // Runs `change` on the list to change (under the write lock, which the
  // caller holds), renumbers when asked, saves and publishes; under the
  // registry's writers' lock `held`, or one of its own when that is null.
  Status change_locked(const std::function<Status(Entries&)>& change, bool renumber_after,
                       const core::storage::WritersLock* held = nullptr) TW_REQUIRES(mutex_);
  // Writes the file (backup first); `current` is the registry file's bytes
  // as read just before, when it could be read.
  Status persist(const Entries& entries, const std::optional<std::string>& current);
  // The entry for the project in `folder` (canonicalised and read).
  Result<core::model::ProjectReference> entry_for_folder(const std::filesystem::path& folder,
                                                         std::string* canonical_text);
  Result<core::model::ProjectReference> change_settings(std::string_view id, const Setter& setter);

  const std::filesystem::path registry_path_;
  const std::filesystem::path backup_path_;
  core::storage::FileSystem& fs_;
  const std::function<std::string()> now_;

  // Held by a settings operation from reading the project file to recording
  // the entry; never taken while mutex_ is held.
  support::Mutex settings_mutex_ TW_ACQUIRED_BEFORE(mutex_);
  mutable support::WriterFirstMutex mutex_;
  Entries entries_ TW_GUARDED_BY(mutex_);
};

// "Unknown project id: {}" (invalid_project, recoverable).
AppError unknown_project_error(std::string_view id);

}  // namespace tarnwick::registry

#endif  // TARNWICK_REGISTRY_REGISTRY_STORE_H_
