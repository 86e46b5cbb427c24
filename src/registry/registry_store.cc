/*
 * Keeps an in-memory list of projects in step with a registry file shared between processes.
 * Loading parses that file into the list, and later edits run through one routine that reloads the
 * file, edits a copy, saves it and then swaps it in. Lookups answer from memory but re-read the
 * project's own folder, so name, theme and reachability come from disk while star and order come
 * from the list. Settings edits go to the project file first and are then recorded in the list.
 * Locks are taken in a fixed order: the settings turn, the list mutex, then the cross-process
 * registry lock.
 */
#include "registry/registry_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <system_error>
#include <utility>

#include "core/storage/atomic_write.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/target_path.h"
#include "core/storage/writers_lock.h"
#include "support/shell_quote.h"
#include "support/writer_first_mutex.h"

namespace tarnwick::registry {
namespace {

using core::model::ProjectReference;
using core::project::ProjectDocument;

constexpr std::string_view kSavingList = "Saving the project list";
constexpr std::string_view kTheList = "The project list";
constexpr std::string_view kCanonicalizing = "Canonicalizing project folder";

// The text is 20 characters plus the terminator, so 32 bytes are enough for a four-digit year.
// strftime returns the length without the terminator, which is what the string constructor needs.
// gmtime_r fills a local struct, so threads calling this at once share no buffer.
std::string system_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(text, length);
}

// The data folder may be a link farm of the user's own: its files are read
// through their links, still without waiting on a FIFO put in their place.
constexpr core::storage::FinalLink kDataFileLinks = core::storage::FinalLink::kFollow;

// Asks only whether stat succeeds, so a file that exists but cannot be opened still counts as
// present, while a link to nothing counts as absent. The NUL check comes first because c_str()
// would end at the NUL and stat would look at a different, shorter path.
bool metadata_readable(const std::filesystem::path& path) {
  struct stat info;
  return !core::storage::holds_nul(path) && ::stat(path.c_str(), &info) == 0;
}

// Opening the directory tests the permission to list it, which a plain stat would not show: a
// folder can exist and still refuse its listing.
bool can_list(const std::filesystem::path& folder) {
  if (core::storage::holds_nul(folder)) return false;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  ::closedir(dir);
  return true;
}

// With duplicate ids the first one wins. The iterator is good only until the list is next changed,
// so look the entry up again after an insert or erase.
Entries::iterator find_entry(Entries& entries, std::string_view id) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->id == id) return it;
  }
  return entries.end();
}

// A project made whose entry could not be recorded: the error says so, and
// names the command that records it.
AppError made_but_not_listed(const std::filesystem::path& root, AppError error) {
  // The new message is put together in full before set_message runs, so the old message can be
  // quoted inside the new one. Only the path in the command is shell-quoted, because that one is
  // meant to be pasted into a shell: a folder with a space in its name must stay one argument.
  error.set_message("The project was created in " + core::storage::display_path(root) +
                    ", but it is not in the project list yet: " + error.message() +
                    " To add it, run tarnwick project "
                    "register --path " +
                    support::shell_quote(root) + ".");
  return std::move(error).with_context("createdPath", core::storage::display_path(root));
}

}  // namespace

AppError unknown_project_error(std::string_view id) {
  return AppError::invalid_project("Unknown project id: " + std::string(id));
}

// A file system passed in the options is held by reference, so it must outlive the store. An empty
// clock function falls back to system_now here, so later code can call now_() without testing it.
RegistryStore::RegistryStore(std::filesystem::path registry_path, std::filesystem::path backup_path, Entries entries,
                             Options options)
    : registry_path_(std::move(registry_path)),
      backup_path_(std::move(backup_path)),
      fs_(options.file_system != nullptr ? *options.file_system : core::storage::system_file_system()),
      now_(options.now ? std::move(options.now) : std::function<std::string()>(system_now)),
      entries_(std::move(entries)) {}

Result<std::unique_ptr<RegistryStore>> RegistryStore::load(const std::filesystem::path& data_folder, Options options) {
  std::error_code ec;
  std::filesystem::create_directories(data_folder, ec);
  if (ec) return AppError::io("Creating application support folder", data_folder, ec);

  std::filesystem::path registry_path = data_folder / kRegistryFileName;
  std::filesystem::path backup_path = data_folder / kBackupFileName;
  // The constructor is private, which puts it out of reach of std::make_unique. The paths are
  // copied, not moved, because the code below still uses them.
  std::unique_ptr<RegistryStore> store(new RegistryStore(registry_path, backup_path, Entries{}, std::move(options)));

  std::string bytes;
  // Only a missing file means an empty list. Any other read failure stops the load, since treating
  // an unreadable registry as empty would present the user's projects as gone.
  if (std::error_code read = core::storage::read_regular_file(registry_path, kDataFileLinks, &bytes); read) {
    if (read == std::errc::no_such_file_or_directory) return store;
    return AppError::io("Reading project registry", registry_path, read);
  }
  auto entries = parse_registry(bytes);
  if (!entries.ok()) {
    return AppError::parse_failed("Project registry is invalid and was left untouched: " + entries.error().message())
        .with_context("path", registry_path.string())
        .with_context("backupPath", backup_path.string());
  }
  // The backup gets the bytes exactly as read, not a fresh rendering, and only after they parsed.
  // A backup that already exists is left alone here. If this copy cannot be written, the load
  // fails.
  if (!metadata_readable(backup_path)) {
    TW_RETURN_IF_ERROR(core::storage::atomic_write(store->fs_, kSavingList, backup_path, bytes));
  }
  {
    // Nothing else sees the store yet; the lock is for the rule's sake.
    support::WriterLock lock(store->mutex_);
    store->entries_ = std::move(entries).value();
  }
  return store;
}

// Reads the project folder but touches neither entries_ nor the locks, so callers holding mutex_
// in either mode can use it. When the folder fails a check, the answer keeps the stored name and
// settings with only reachable cleared, so the project can still be shown.
ProjectReference RegistryStore::refreshed(const ProjectReference& entry) const {
  ProjectReference unreachable = entry;
  unreachable.reachable = false;
  const std::filesystem::path root(entry.root_path);
  auto document = core::storage::read_project(root);
  if (!document.ok()) return unreachable;
  // A readable project file is not enough: the tickets folder must be listable too, or the project
  // counts as unreachable.
  if (!can_list(core::storage::tickets_folder_path(root))) return unreachable;
  ProjectReference fresh = ProjectReference::from_project(document->project(), entry.root_path);
  // Another project in the folder (this one moved away and another was made
  // in its place) is not this entry's: the entry is unreachable, as when
  // the folder is gone, until it is located.
  if (fresh.id != entry.id) return unreachable;
  // Star and order belong to the list, not to the project file, so they are carried over from the
  // stored entry.
  fresh.starred = entry.starred;
  fresh.order = entry.order;
  fresh.reachable = true;
  return fresh;
}

// The folders are read while the read lock is held, so a slow disk delays changes waiting for the
// write lock.
Entries RegistryStore::list() const {
  support::ReaderLock lock(mutex_);
  Entries out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(refreshed(entry));
  return out;
}

// An unreachable project is still a successful answer, with reachable false. Only an id that is
// not in the list is an error.
Result<ProjectReference> RegistryStore::find(std::string_view id) const {
  support::ReaderLock lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry.id == id) return refreshed(entry);
  }
  return unknown_project_error(id);
}

// Rendering comes first, so a list that cannot be rendered touches neither file.
Status RegistryStore::persist(const Entries& entries, const std::optional<std::string>& current) {
  TW_ASSIGN_OR_RETURN(std::string bytes, render_registry(entries));
  if (current) {
    // Order matters: with list A on disk and B to save, the backup becomes A before the registry
    // becomes B. If the second write fails, the registry still holds A.
    TW_RETURN_IF_ERROR(core::storage::atomic_write(fs_, kSavingList, backup_path_, *current));
    return core::storage::atomic_write(fs_, kSavingList, registry_path_, bytes);
  }
  TW_RETURN_IF_ERROR(core::storage::atomic_write(fs_, kSavingList, registry_path_, bytes));
  // Without bytes to preserve, the new list serves as the first backup, but only where none
  // exists, so an older backup is not replaced.
  if (!metadata_readable(backup_path_)) return core::storage::atomic_write(fs_, kSavingList, backup_path_, bytes);
  return {};
}

// The lock is tied to the registry's folder. Getting the object back does not prove the lock was
// obtained: ask refusal() before reading or writing the file.
std::unique_ptr<core::storage::WritersLock> RegistryStore::lock_registry() const {
  return std::make_unique<core::storage::WritersLock>(core::storage::LockKind::kRegistry, registry_path_.parent_path(),
                                                      core::storage::LockMode::kExclusive,
                                                      core::storage::kWholeFilePatience);
}

Status RegistryStore::change_locked(const std::function<Status(Entries&)>& change, bool renumber_after,
                                    const core::storage::WritersLock* held) {
  // Another process may have changed the file since this one read it: under
  // the lock they take too, start from what the file holds when it still
  // reads as a registry, so its entries (and its removals) survive this
  // change. Never without the lock: two processes reading the file at once
  // would each write back only their own change.
  std::unique_ptr<core::storage::WritersLock> own;
  // A lock taken here lives until the function returns, so it covers the read, the change, the
  // save and the publishing alike.
  if (held == nullptr) {
    own = lock_registry();
    held = own.get();
  }
  TW_RETURN_IF_ERROR(held->refusal(kTheList, registry_path_));
  std::optional<std::string> current;
  // The read returns an error code that is true on failure, hence the negation. On failure current
  // stays empty, and both the list in memory and persist's other branch come into play.
  if (std::string bytes; !core::storage::read_regular_file(registry_path_, kDataFileLinks, &bytes))
    current = std::move(bytes);
  Entries copy = entries_;
  if (current) {
    if (auto on_disk = parse_registry(*current); on_disk.ok()) copy = std::move(on_disk).value();
  }
  // The change works on a copy and may fail halfway, as move_after does when it has taken an entry
  // out and then finds no target. The copy is then dropped, with nothing saved or published.
  TW_RETURN_IF_ERROR(change(copy));
  if (renumber_after) renumber(copy);
  TW_RETURN_IF_ERROR(persist(copy, current));
  entries_ = std::move(copy);
  return {};
}

Status RegistryStore::remember(ProjectReference entry) {
  support::WriterLock lock(mutex_);
  return remember_locked(std::move(entry), nullptr);
}

Status RegistryStore::remember_locked(ProjectReference entry, const core::storage::WritersLock* held) {
  // The lambda moves out of entry, so it must run at most once per call, as change_locked does.
  return change_locked(
      [&entry](Entries& entries) -> Status {
        entry.reachable = true;
        // Assigning over the old entry keeps its position. A new project goes to the end,
        // unstarred whatever the caller set.
        if (auto it = find_entry(entries, entry.id); it != entries.end()) {
          entry.starred = it->starred;
          *it = std::move(entry);
        } else {
          entry.starred = false;
          entries.push_back(std::move(entry));
        }
        return {};
      },
      /*renumber_after=*/true, held);
}

// canonical() resolves links and fails for a missing folder. The text is stored before the project
// is read.
Result<ProjectReference> RegistryStore::entry_for_folder(const std::filesystem::path& folder,
                                                         std::string* canonical_text) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  if (ec) return AppError::io(kCanonicalizing, folder, ec);
  *canonical_text = canonical.string();
  TW_ASSIGN_OR_RETURN(ProjectDocument document, core::storage::read_project(canonical));
  return ProjectReference::from_project(document.project(), *canonical_text);
}

Result<ProjectReference> RegistryStore::create(const std::filesystem::path& folder, std::string_view name,
                                               std::string_view key, std::string_view theme) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  if (ec) return AppError::io(kCanonicalizing, folder, ec);
  const std::string created_at = now_();
  std::string id;
  {
    // The list's lock comes before the project is made: a list that is
    // busy, or has no lock to take, then leaves no project behind that the
    // list does not know.
    support::WriterLock lock(mutex_);
    // The same order as in change_locked: mutex_ first, then the registry lock. This lock is
    // handed on to remember_locked, so one lock spans making the project and recording it.
    const std::unique_ptr<core::storage::WritersLock> registry_lock = lock_registry();
    TW_RETURN_IF_ERROR(registry_lock->refusal(kTheList, registry_path_));
    TW_ASSIGN_OR_RETURN(ProjectDocument document,
                        core::storage::initialize_project(fs_, canonical, name, key, theme, created_at));
    ProjectReference entry = ProjectReference::from_project(document.project(), canonical.string());
    id = entry.id;
    if (Status recorded = remember_locked(std::move(entry), registry_lock.get()); !recorded.ok()) {
      return made_but_not_listed(canonical, std::move(recorded).error());
    }
  }
  // find takes mutex_ itself, so it has to come after the block that releases the write lock.
  return find(id);
}

Result<ProjectReference> RegistryStore::register_project(const std::filesystem::path& folder) {
  std::string canonical;
  TW_ASSIGN_OR_RETURN(ProjectReference entry, entry_for_folder(folder, &canonical));
  // Copied now because entry is moved away on the next line.
  const std::string id = entry.id;
  TW_RETURN_IF_ERROR(remember(std::move(entry)));
  return find(id);
}

Result<ProjectReference> RegistryStore::relocate(std::string_view id, const std::filesystem::path& folder) {
  std::string canonical;
  TW_ASSIGN_OR_RETURN(ProjectReference entry, entry_for_folder(folder, &canonical));
  if (entry.id != id) {
    return AppError::invalid_project("The selected folder is a different Tarnwick project")
        .with_context("path", canonical);
  }
  TW_RETURN_IF_ERROR(remember(std::move(entry)));
  return find(id);
}

Status RegistryStore::remove(std::string_view id) {
  support::WriterLock lock(mutex_);
  return change_locked(
      [id](Entries& entries) -> Status {
        // Erasing nothing would count as success, so an unknown id is refused first, which also
        // avoids a pointless save.
        if (find_entry(entries, id) == entries.end()) return unknown_project_error(id);
        std::erase_if(entries, [id](const ProjectReference& entry) { return entry.id == id; });
        return {};
      },
      /*renumber_after=*/true);
}

// With A, B, C, moving A after C takes A out to leave B, C, then finds C and inserts behind it: B,
// C, A. Without a target, moving C gives C, A, B.
Result<Entries> RegistryStore::move_after(std::string_view id, std::optional<std::string_view> after) {
  {
    support::WriterLock lock(mutex_);
    TW_RETURN_IF_ERROR(change_locked(
        [id, after](Entries& entries) -> Status {
          auto it = find_entry(entries, id);
          if (it == entries.end()) return unknown_project_error(id);
          // Tested before the entry is taken out. Later on, the id would no longer be found and
          // the error would wrongly call the project unknown.
          if (after && *after == id) return AppError::invalid_project("A project cannot be placed after itself");
          ProjectReference moved = std::move(*it);
          entries.erase(it);
          if (!after) {
            entries.insert(entries.begin(), std::move(moved));
            return {};
          }
          // Looked up only after the erase, which invalidates iterators and shifts positions.
          auto behind = find_entry(entries, *after);
          if (behind == entries.end()) return unknown_project_error(*after);
          entries.insert(std::next(behind), std::move(moved));
          return {};
        },
        /*renumber_after=*/true));
  }
  return list();
}

Result<ProjectReference> RegistryStore::set_starred(std::string_view id, bool starred) {
  support::WriterLock lock(mutex_);
  TW_RETURN_IF_ERROR(change_locked(
      [id, starred](Entries& entries) -> Status {
        auto it = find_entry(entries, id);
        if (it == entries.end()) return unknown_project_error(id);
        it->starred = starred;
        return {};
      },
      /*renumber_after=*/false));
  // The write lock is still held, so the entry just changed must be in entries_ and the iterator
  // can be dereferenced unchecked. Calling find here would ask for mutex_ a second time.
  return refreshed(*find_entry(entries_, id));
}

// Finds the folder by id, applies the setter to the project file, then records the result.
// settings_mutex_ is held throughout, while mutex_ is taken only inside find and remember, so the
// list stays readable during the file work.
Result<ProjectReference> RegistryStore::change_settings(std::string_view id, const Setter& setter) {
  support::MutexLock turn(settings_mutex_);
  TW_ASSIGN_OR_RETURN(ProjectReference found, find(id));
  TW_ASSIGN_OR_RETURN(ProjectDocument document,
                      core::storage::change_project_file(fs_, std::filesystem::path(found.root_path), setter));
  ProjectReference entry = ProjectReference::from_project(document.project(), found.root_path);
  entry.starred = found.starred;
  entry.order = found.order;
  // remember gets its own copy, so the reachable flag it sets there has to be set again on the
  // entry returned.
  TW_RETURN_IF_ERROR(remember(entry));
  entry.reachable = true;
  return entry;
}

Result<ProjectReference> RegistryStore::update_name(std::string_view id, std::string_view name) {
  return change_settings(id, [name](ProjectDocument& d) { return d.set_name(name); });
}

Result<ProjectReference> RegistryStore::update_theme(std::string_view id, std::string_view theme) {
  return change_settings(id, [theme](ProjectDocument& d) { return d.set_theme(theme); });
}

// Capturing by reference works because the setter runs before change_settings returns, while the
// arguments are still alive.
Result<ProjectReference> RegistryStore::add_label(std::string_view id, std::string_view slug, std::string_view name,
                                                  std::string_view color) {
  return change_settings(id, [&](ProjectDocument& d) { return d.add_label(slug, name, color); });
}

// An absent name or color is passed on as absent, which the document can tell apart from an empty
// string.
Result<ProjectReference> RegistryStore::update_label(std::string_view id, std::string_view slug,
                                                     std::optional<std::string_view> name,
                                                     std::optional<std::string_view> color) {
  return change_settings(id, [&](ProjectDocument& d) { return d.update_label(slug, name, color); });
}

Result<ProjectReference> RegistryStore::remove_label(std::string_view id, std::string_view slug) {
  return change_settings(id, [slug](ProjectDocument& d) { return d.remove_label(slug); });
}

Result<ProjectReference> RegistryStore::add_type_value(std::string_view id, std::string_view slug,
                                                       std::string_view name, std::string_view color) {
  return change_settings(id, [&](ProjectDocument& d) { return d.add_type_value(slug, name, color); });
}

Result<ProjectReference> RegistryStore::update_type_value(std::string_view id, std::string_view slug,
                                                          std::optional<std::string_view> name,
                                                          std::optional<std::string_view> color) {
  return change_settings(id, [&](ProjectDocument& d) { return d.update_type_value(slug, name, color); });
}

Result<ProjectReference> RegistryStore::remove_type_value(std::string_view id, std::string_view slug) {
  return change_settings(id, [slug](ProjectDocument& d) { return d.remove_type_value(slug); });
}

Result<ProjectReference> RegistryStore::set_tshirt_scale(std::string_view id, const std::vector<std::string>& values) {
  return change_settings(id, [&values](ProjectDocument& d) { return d.set_tshirt_scale(values); });
}

Result<ProjectReference> RegistryStore::set_attention_days(std::string_view id, uint32_t days) {
  return change_settings(id, [days](ProjectDocument& d) { return d.set_attention_days(days); });
}

Result<ProjectReference> RegistryStore::set_estimate_system(std::string_view id, core::project::EstimateSystem system) {
  return change_settings(id, [system](ProjectDocument& d) { return d.set_estimate_system(system); });
}

Result<ProjectReference> RegistryStore::set_property_enabled(std::string_view id, core::ticket::Property property,
                                                             bool enabled) {
  return change_settings(id,
                         [property, enabled](ProjectDocument& d) { return d.set_property_enabled(property, enabled); });
}

// The numbers are passed on unchecked, so a refusal of unusable values has to come from the
// document.
Result<ProjectReference> RegistryStore::set_estimate_conversion(std::string_view id, double hours_per_day,
                                                                double days_per_week) {
  return change_settings(id, [hours_per_day, days_per_week](ProjectDocument& d) {
    return d.set_estimate_conversion(hours_per_day, days_per_week);
  });
}

}  // namespace tarnwick::registry
