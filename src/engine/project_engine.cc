#include "engine/project_engine.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/attachments/open.h"
#include "core/storage/agent_instructions.h"
#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/project_paths.h"
#include "core/storage/project_store.h"
#include "core/storage/ticket_file.h"
#include "core/storage/ticket_key.h"
#include "core/storage/ticket_read_lock.h"
#include "core/storage/write_seams.h"
#include "core/ticket_store/prepare_attachment.h"
#include "core/ticket_store/prepare_edit.h"
#include "core/ticket_store/ticket_detail.h"
#include "support/mutex.h"
#include "support/time.h"

namespace tarnwick::engine {

namespace model = core::model;
namespace storage = core::storage;
namespace ticket = core::ticket;

namespace {

constexpr std::string_view kSavingTicket = "Saving ticket";
// A resume or overflow rebuild this soon after the previous one is skipped.
constexpr std::chrono::milliseconds kRebuildThrottle{140};

AppError unexpected_failure(const std::exception_ptr& thrown) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  return AppError(ErrorCode::kInternal, "The project engine failed unexpectedly: " + what, false);
}

// Runs `operation`, turning anything it throws into an internal error, so
// nothing thrown leaves the engine.
template <typename F>
auto guarded(F&& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (...) {
    return unexpected_failure(std::current_exception());
  }
}

// The id of the row's last activity, when it is an indexed row with one.
std::optional<std::string> last_activity_id(const std::optional<model::TicketRow>& row) {
  if (!row.has_value()) return std::nullopt;
  const auto* indexed = std::get_if<model::IndexedRow>(&*row);
  if (indexed == nullptr || !indexed->last_activity.has_value()) return std::nullopt;
  return indexed->last_activity->id;
}

bool is_throttled(model::RebuildReason reason) {
  return reason == model::RebuildReason::kResume || reason == model::RebuildReason::kOverflow;
}

}  // namespace

bool is_existing_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

Result<std::shared_ptr<ProjectEngine>> ProjectEngine::start_with_adapter(model::ProjectReference entry, EventSink sink,
                                                                         EngineAdapters adapters) {
  return guarded([&]() -> Result<std::shared_ptr<ProjectEngine>> {
    std::error_code error;
    const std::filesystem::path given(entry.root_path);
    std::filesystem::path root = std::filesystem::canonical(given, error);
    if (error) return AppError::io("Canonicalizing project folder", given, error);
    entry.root_path = root.string();

    TW_ASSIGN_OR_RETURN(std::unique_ptr<BlockingPool> pool, BlockingPool::create());
    if (!adapters.file_events) adapters.file_events = std::make_shared<SilentFileEvents>();
    if (!adapters.wake) adapters.wake = std::make_shared<SilentWake>();
    std::shared_ptr<FileEventSource> files = adapters.file_events;
    std::shared_ptr<WakeSource> wake = adapters.wake;

    auto engine = std::make_shared<ProjectEngine>(Passkey{}, std::move(entry), root, std::move(sink), std::move(pool),
                                                  std::move(adapters));

    // The watch is armed before the tickets are read: a change made while
    // they are read then waits in the watcher and comes in once it follows,
    // instead of staying out of the rows until the next rebuild. A watch that
    // could not be armed fails the start only after the load: a project
    // without its tickets folder, which no watch can be armed on, is
    // refused by the load with its own error.
    Result<std::unique_ptr<ProjectWatcher>> armed =
        ProjectWatcher::arm(storage::tickets_folder_path(root), *files, *wake);

    // The load job holds its own reference while it runs; should the start
    // fail, whichever of this thread and the worker lets go last tears the
    // engine down. The armed watch goes first, with nothing following it.
    TW_RETURN_IF_ERROR(engine->pool_->run<void>([engine] { return engine->load(); }));

    TW_ASSIGN_OR_RETURN(std::unique_ptr<ProjectWatcher> watcher, std::move(armed));
    TW_RETURN_IF_ERROR(watcher->follow(engine, engine->adapters_.clock));
    {
      support::MutexLock lock(engine->watcher_mutex_);
      engine->watcher_ = std::move(watcher);
    }
    return engine;
  });
}

ProjectEngine::ProjectEngine(Passkey, model::ProjectReference entry, std::filesystem::path root, EventSink sink,
                             std::unique_ptr<BlockingPool> pool, EngineAdapters adapters)
    : project_(std::move(entry)),
      root_(std::move(root)),
      index_(std::make_unique<core::index::TicketIndex>()),
      own_writes_(std::make_unique<OwnWrites>()),
      sink_(std::move(sink)),
      pool_(std::move(pool)),
      adapters_(std::move(adapters)) {}

ProjectEngine::~ProjectEngine() {
  // Spelled out because the order matters and differs from what member
  // destruction would do: first the data, then the workers (whose queued
  // jobs hold only weak references by now, so they find the engine gone),
  // then the watcher, and the sink last. Nothing emits any more (that takes
  // a reference), but whoever receives the events counts on the sink to
  // know when the engine's threads are done: the quitting application waits
  // for it before it ends.
  {
    support::MutexLock lock(project_mutex_);
    project_ = model::ProjectReference{};
  }
  root_.clear();
  index_.reset();
  own_writes_.reset();
  if (pool_) pool_->shut_down();
  pool_.reset();
  std::unique_ptr<ProjectWatcher> watcher;
  {
    support::MutexLock lock(watcher_mutex_);
    watcher = std::move(watcher_);
  }
  if (watcher) watcher->stop();
  sink_ = nullptr;
}

model::ProjectReference ProjectEngine::project() const {
  support::MutexLock lock(project_mutex_);
  return project_;
}

std::optional<std::string_view> ProjectEngine::project_key(const model::ProjectReference& entry) const {
  if (entry.key.empty()) return std::nullopt;
  return entry.key;
}

std::string ProjectEngine::utc_now() const {
  support::Clock& clock = adapters_.clock ? *adapters_.clock : support::system_clock();
  return support::format_rfc3339_millis(support::SystemTime(std::chrono::milliseconds(clock.now_ms())));
}

MonotonicInstant ProjectEngine::monotonic_now() const {
  support::Clock& clock = adapters_.clock ? *adapters_.clock : support::system_clock();
  return clock.monotonic_now();
}

void ProjectEngine::remember_folder(std::optional<FolderIdentity> folder) {
  support::MutexLock lock(folder_mutex_);
  folder_ = folder;
}

Status ProjectEngine::check_folder() {
  const std::optional<FolderIdentity> now = folder_identity(root_);
  {
    support::MutexLock lock(folder_mutex_);
    if (now.has_value() && now == folder_) return {};
  }
  return report_unavailable();
}

Status ProjectEngine::load() {
  const model::ProjectReference entry = project();
  // Looked at before the files are read: a folder moved while they are read
  // no longer matches its path afterwards.
  remember_folder(folder_identity(root_));
  Result<core::project::ProjectDocument> document = storage::read_project(root_);
  // Another project in the folder (this one moved away and another was made
  // in its place) is not this engine's to read or write, as on a rebuild.
  if (document.ok() && document->project().id != entry.id) return unavailable_error();
  if (document.ok()) (void)storage::reconcile_agent_instructions(root_, *document);
  TW_RETURN_IF_ERROR(index_->load(root_, project_key(entry)));
  if (adapters_.after_initial_load) adapters_.after_initial_load();
  return {};
}

model::ProjectSnapshot ProjectEngine::snapshot() const {
  const uint64_t sequence = sequence_.load();
  model::IndexSnapshot rows = index_->snapshot();
  return model::ProjectSnapshot::of(project(), std::move(rows), sequence);
}

std::string ProjectEngine::snapshot_text() const {
  const uint64_t sequence = sequence_.load();
  const model::ProjectReference entry = project();
  std::string text;
  index_->read_rows([&](std::span<const model::TicketRow* const> rows, uint64_t generation) {
    text = model::to_json_text(entry, rows, generation, sequence);
  });
  return text;
}

Result<model::TicketDetail> ProjectEngine::detail(std::string_view ticket_key) const {
  return guarded([&]() -> Result<model::TicketDetail> {
    const model::ProjectReference entry = project();
    return core::ticket_store::read_ticket_detail(root_, project_key(entry), ticket_key);
  });
}

Result<model::WriteResult> ProjectEngine::create_ticket(const storage::NewTicket& new_ticket) {
  return guarded([&]() -> Result<model::WriteResult> {
    TW_RETURN_IF_ERROR(check_folder());
    const model::ProjectReference entry = project();
    if (core::error::Checked<void> accepted = entry.properties.accept_new(new_ticket.properties); !accepted.ok()) {
      return std::move(accepted).diagnostic().to_app_error();
    }
    const std::string now = utc_now();
    Result<model::TicketWrite> prepared = [&] {
      support::MutexLock lock(create_lock_);
      return storage::prepare_new_ticket(root_, entry.key, new_ticket, now);
    }();
    if (!prepared.ok()) return std::move(prepared).error();
    return commit(*prepared, true);
  });
}

Result<model::WriteResult> ProjectEngine::edit_checked(std::string_view ticket_key, const ticket::TicketEdit& edit,
                                                       std::string_view expected_hash) {
  TW_RETURN_IF_ERROR(check_folder());
  const model::ProjectReference entry = project();
  if (core::error::Checked<void> accepted = entry.properties.accept_edit(edit); !accepted.ok()) {
    return std::move(accepted).diagnostic().to_app_error();
  }
  Result<model::TicketWrite> prepared =
      core::ticket_store::prepare_ticket_edit(root_, project_key(entry), ticket_key, edit, expected_hash, utc_now());
  if (!prepared.ok()) return std::move(prepared).error();
  return commit(*prepared, false);
}

Result<model::WriteResult> ProjectEngine::edit_ticket(std::string_view ticket_key, const ticket::TicketEdit& edit,
                                                      std::string_view expected_hash) {
  return guarded([&] { return edit_checked(ticket_key, edit, expected_hash); });
}

Result<model::WriteResult> ProjectEngine::add_reference(std::string_view ticket_key,
                                                        const std::filesystem::path& target,
                                                        std::string_view expected_hash) {
  return guarded([&] {
    ticket::TicketEdit edit;
    edit.add_reference = target.string();
    return edit_checked(ticket_key, edit, expected_hash);
  });
}

Result<model::AttachedFile> ProjectEngine::attach_path(std::string_view ticket_key, const std::filesystem::path& source,
                                                       std::string_view expected_hash) {
  return guarded([&]() -> Result<model::AttachedFile> {
    TW_RETURN_IF_ERROR(check_folder());
    const model::ProjectReference entry = project();
    TW_ASSIGN_OR_RETURN(
        core::ticket_store::PreparedAttachment prepared,
        core::ticket_store::prepare_attachment_file(root_, project_key(entry), ticket_key, source, std::nullopt,
                                                    expected_hash, utc_now(), ticket::Actor::local()));
    TW_ASSIGN_OR_RETURN(model::WriteResult written, commit(prepared.write, false));
    return model::AttachedFile{std::move(prepared.attachment), std::move(written)};
  });
}

Result<model::AttachedFile> ProjectEngine::attach_bytes(std::string_view ticket_key, std::string_view bytes,
                                                        std::string_view file_name, std::string_view expected_hash) {
  return guarded([&]() -> Result<model::AttachedFile> {
    TW_RETURN_IF_ERROR(check_folder());
    const model::ProjectReference entry = project();
    TW_ASSIGN_OR_RETURN(core::ticket_store::PreparedAttachment prepared,
                        core::ticket_store::prepare_attachment(root_, project_key(entry), ticket_key, bytes, file_name,
                                                               expected_hash, utc_now(), ticket::Actor::local()));
    TW_ASSIGN_OR_RETURN(model::WriteResult written, commit(prepared.write, false));
    return model::AttachedFile{std::move(prepared.attachment), std::move(written)};
  });
}

Result<model::WriteResult> ProjectEngine::reattach_attachment(std::string_view ticket_key, std::string_view file,
                                                              std::string_view expected_hash) {
  return guarded([&]() -> Result<model::WriteResult> {
    TW_RETURN_IF_ERROR(check_folder());
    const model::ProjectReference entry = project();
    TW_ASSIGN_OR_RETURN(core::ticket_store::PreparedAttachment prepared,
                        core::ticket_store::prepare_reattachment(root_, project_key(entry), ticket_key, file,
                                                                 expected_hash, utc_now(), ticket::Actor::local()));
    return commit(prepared.write, false);
  });
}

Result<std::filesystem::path> ProjectEngine::attachment_to_open(std::string_view ticket_key,
                                                                std::string_view file) const {
  return guarded([&]() -> Result<std::filesystem::path> {
    const model::ProjectReference entry = project();
    return core::attachments::attachment_to_open(root_, project_key(entry), ticket_key, file);
  });
}

Result<std::filesystem::path> ProjectEngine::reference_to_open(std::string_view ticket_key,
                                                               std::string_view reference_id) const {
  return guarded([&]() -> Result<std::filesystem::path> {
    const model::ProjectReference entry = project();
    return core::attachments::reference_to_open(root_, project_key(entry), ticket_key, reference_id);
  });
}

Result<std::filesystem::path> ProjectEngine::reference_to_reveal(std::string_view ticket_key,
                                                                 std::string_view reference_id) const {
  return guarded([&]() -> Result<std::filesystem::path> {
    const model::ProjectReference entry = project();
    return core::attachments::reference_file(root_, project_key(entry), ticket_key, reference_id);
  });
}

Status ProjectEngine::write_on_pool(const model::TicketWrite& write) {
  // The job owns copies of what it writes; it holds no reference to the
  // engine.
  return pool_->run<void>([write, before = adapters_.before_write, fs = adapters_.file_system]() -> Status {
    if (before) before(write);
    storage::FileSystem& files = fs ? *fs : storage::system_file_system();
    if (!write.expected_hash.has_value()) return storage::atomic_write(files, kSavingTicket, write.path, write.text);
    return storage::atomic_replace_with_seams(files, write.path, write.text, *write.expected_hash,
                                              storage::WriteSeams{});
  });
}

Result<model::WriteResult> ProjectEngine::commit(const model::TicketWrite& write, bool discard_claimed_folder) {
  return guarded([&]() -> Result<model::WriteResult> {
    const std::string hash = storage::content_hash(write.text);
    const MonotonicInstant started = monotonic_now();
    own_writes_->record(write.path, hash, started);

    Status written = write_on_pool(write);
    if (!written.ok()) {
      own_writes_->forget(write.path, hash);
      if (discard_claimed_folder) {
        storage::discard_claimed_ticket_directory(write);
      } else if (write.expected_hash.has_value()) {
        follow_file_after_failed_write(write, started);
      }
      AppError error = std::move(written).error();
      error.with_context_if_absent("ticketKey", write.key);
      error.with_context_if_absent("path", write.path.string());
      return error;
    }
    if (discard_claimed_folder) {
      if (Status in_place = storage::confirm_claimed_ticket_directory(write); !in_place.ok()) {
        own_writes_->forget(write.path, hash);
        return std::move(in_place).error();
      }
    }

    const model::ProjectReference entry = project();
    Result<core::index::IngestedTicket> read = [&] {
      storage::TicketReadLock lock(write.path);
      return index_->ingest_attributing(write.path, project_key(entry), std::nullopt);
    }();
    if (!read.ok()) {
      // The edit is in the file, which is no longer where it was written
      // (renumbered or moved right after): the answer is the row of what was
      // written, and the index follows the folder's own events.
      TW_ASSIGN_OR_RETURN(const storage::TicketFile written,
                          storage::ticket_file_from_bytes(write.path, write.text, project_key(entry)));
      return model::WriteResult{written.row(), index_->generation(), write.changes};
    }
    return model::WriteResult{std::move(read->row), index_->generation(), write.changes};
  });
}

// A replacement can fail after its exchange already happened (the displaced
// bytes could not be read, the folder could not be flushed, the other
// writer's file could not be put back). Whatever the file holds now must
// show: the own-write entry of this write is already forgotten, and the file
// is read again here and reported as a change when it differs from the
// index, because its notification may have been taken for the engine's own
// write while the entry still stood. No notification named it, and the
// change was there from the moment the write began.
void ProjectEngine::follow_file_after_failed_write(const model::TicketWrite& write, MonotonicInstant started) {
  if (!storage::is_ticket_file_entry(write.path)) {
    take_out_ticket(write.path);
    return;
  }
  read_changed_ticket(write.path, {0, started, OwnWriteCheck::kPeek});
}

void ProjectEngine::read_changed_ticket(const std::filesystem::path& path, const ChangeSeen& seen) {
  const model::ProjectReference entry = project();
  std::optional<model::TicketChanged> change;
  {
    storage::TicketReadLock lock(path);
    Result<std::optional<storage::TicketFile>> read =
        storage::read_ticket_file_for_index(storage::system_file_system(), path, project_key(entry));
    if (!read.ok() || !read->has_value()) return;
    storage::TicketFile& file = **read;
    const bool own = seen.own_write == OwnWriteCheck::kClaim
                         ? own_writes_->claim(path, file.content_hash, monotonic_now())
                         : own_writes_->contains(path, file.content_hash);
    if (own) return;
    const std::optional<model::TicketRow> current = index_->row(file.key);
    if (current.has_value() && model::content_hash_of(*current) == file.content_hash) return;
    const std::optional<std::string> previous = last_activity_id(current);
    core::index::IngestedTicket ingested =
        index_->ingest_file(std::move(file), previous ? std::optional<std::string_view>(*previous) : std::nullopt);
    const double detected_ms = std::chrono::duration<double, std::milli>(monotonic_now() - seen.since).count();
    change =
        model::TicketChanged{std::move(ingested.row), seen.notifications, detected_ms, std::move(ingested.attribution)};
  }
  emit(std::move(*change));
}

void ProjectEngine::take_out_ticket(const std::filesystem::path& path) {
  if (std::optional<std::string> removed = index_->remove_path(path)) emit(model::TicketRemoved{*removed});
}

void ProjectEngine::emit(model::ProjectEvent event) {
  const uint64_t number = sequence_.fetch_add(1) + 1;
  std::string project_id;
  std::string emitted_at;
  {
    support::MutexLock lock(project_mutex_);
    project_id = project_.id;
    emitted_at = utc_now();
  }
  const model::StreamEnvelope envelope{model::kContractVersion, number, std::move(project_id), std::move(emitted_at),
                                       std::move(event)};
  if (!sink_) return;
  try {
    sink_(envelope);
  } catch (...) {
    // Delivery is the sink's business; a failure there is not the engine's.
  }
}

AppError ProjectEngine::unavailable_error() const {
  return AppError(ErrorCode::kProjectUnavailable, "The selected project folder is no longer available", true)
      .with_context("path", root_.string());
}

AppError ProjectEngine::report_unavailable() {
  emit(model::ProjectUnavailable{root_.string()});
  return unavailable_error();
}

Result<model::ProjectSnapshot> ProjectEngine::rebuild_now(model::RebuildReason reason, bool emit_event) {
  return guarded([&]() -> Result<model::ProjectSnapshot> {
    if (!is_existing_folder(root_)) return report_unavailable();
    if (is_throttled(reason)) {
      support::MutexLock lock(last_rebuild_mutex_);
      const MonotonicInstant now = monotonic_now();
      if (last_rebuild_.has_value() && now - *last_rebuild_ < kRebuildThrottle) return snapshot();
      last_rebuild_ = now;
    }
    const uint64_t sequence = sequence_.load();
    const std::optional<FolderIdentity> folder = folder_identity(root_);

    // The project file is read, and the ticket files listed and read, before
    // anything is replaced: a project file with a typo, or a tickets folder
    // that cannot be listed, answers its error and the rows stay as they are
    // instead of the list going empty. The folder is still there, so this is
    // not projectUnavailable, which nothing would ever take back.
    Result<core::project::ProjectDocument> document = storage::read_project(root_);
    if (!document.ok()) return std::move(document).error();
    model::ProjectReference rebuilt_entry = model::ProjectReference::from_project(document->project(), root_.string());
    {
      const model::ProjectReference previous = project();
      // Another project now at the root (this one moved away, another put
      // in its place) is not this engine's to read or write: the project
      // stays unavailable, and nothing of the newcomer is touched.
      if (rebuilt_entry.id != previous.id) return report_unavailable();
      // The registry's own fields are not in the project file.
      rebuilt_entry.starred = previous.starred;
      rebuilt_entry.order = previous.order;
    }
    (void)storage::reconcile_agent_instructions(root_, *document);

    TW_ASSIGN_OR_RETURN(model::IndexSnapshot rows, index_->rebuild(root_, project_key(rebuilt_entry)));
    {
      support::MutexLock lock(project_mutex_);
      project_ = rebuilt_entry;
    }
    // The rows are now those of the folder the root names (one that came
    // back, say), and writes go there again.
    remember_folder(folder);
    model::ProjectSnapshot snapshot = model::ProjectSnapshot::of(std::move(rebuilt_entry), std::move(rows), sequence);
    if (emit_event) emit(model::IndexRebuilt{snapshot, reason});
    return snapshot;
  });
}

Result<model::ProjectSnapshot> ProjectEngine::rebuild(model::RebuildReason reason, bool emit_event) {
  return guarded([&]() -> Result<model::ProjectSnapshot> {
    std::shared_ptr<ProjectEngine> self = shared_from_this();
    return pool_->run<model::ProjectSnapshot>(
        [self, reason, emit_event] { return self->rebuild_now(reason, emit_event); });
  });
}

Result<model::ProjectSnapshot> ProjectEngine::request_rebuild(model::RebuildReason reason) {
  return guarded([&]() -> Result<model::ProjectSnapshot> {
    if (!is_existing_folder(root_)) return report_unavailable();
    {
      support::MutexLock lock(rebuild_pending_mutex_);
      if (rebuild_pending_) return snapshot();
      rebuild_pending_ = true;
    }
    std::weak_ptr<ProjectEngine> weak = weak_from_this();
    Status submitted = pool_->submit([weak, reason] {
      std::shared_ptr<ProjectEngine> engine = weak.lock();
      if (!engine) return;
      struct ClearPending {
        ProjectEngine& engine;
        ~ClearPending() {
          support::MutexLock lock(engine.rebuild_pending_mutex_);
          engine.rebuild_pending_ = false;
        }
      } clear{*engine};
      (void)engine->rebuild_now(reason, true);
    });
    if (!submitted.ok()) {
      support::MutexLock lock(rebuild_pending_mutex_);
      rebuild_pending_ = false;
      return std::move(submitted).error();
    }
    return snapshot();
  });
}

}  // namespace tarnwick::engine
