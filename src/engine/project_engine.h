// ProjectEngine: the desktop application's live view of one open project.
//
// It owns the project's ticket index (read before the engine answers
// anything), a BlockingPool on whose two workers every ticket file write and
// full rebuild runs, the record of its own recent writes (OwnWrites) that the
// watcher uses to tell them from outside changes, the ProjectWatcher, and the
// numbered stream of project events it hands to its EventSink. Every ticket
// write of the desktop application goes through `commit`.
//
// Ownership: shared by counted reference (the application state, each
// command while it runs, jobs of rebuild and of the initial load); the
// watcher's thread and background rebuild jobs hold weak references.
// Teardown runs on whichever thread drops the last reference and releases,
// in this order: the project entry, the root, the index and the own-write
// record; then the pool is shut down (queued jobs run, workers joined); then
// the watcher is stopped; then the sink is released, so that a receiver
// that waits for it knows the workers and the watcher are done. No thread
// of the engine ever joins itself (the one that tears down ends on its own
// just after).
//
// Thread rules: every operation may be called from any thread. `project_`
// is held only to copy or replace the entry; no lock of the engine is held
// while the sink is called or a job is awaited; reads (snapshot, detail, the
// open paths) run on the caller's thread. The only atomic is the event
// sequence: its number is taken before the project id, so two events
// emitted at once may reach the sink out of order; receivers order by
// number. Nothing thrown inside crosses this interface: every operation
// answers a value or an AppError.
#ifndef TARNWICK_ENGINE_PROJECT_ENGINE_H_
#define TARNWICK_ENGINE_PROJECT_ENGINE_H_

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/result.h"
#include "core/index/ticket_index.h"
#include "core/model/events.h"
#include "core/model/project_reference.h"
#include "core/model/snapshot.h"
#include "core/model/ticket_detail.h"
#include "core/model/ticket_write.h"
#include "core/model/write_result.h"
#include "core/storage/file_system.h"
#include "core/storage/new_ticket.h"
#include "core/ticket/edit_request.h"
#include "engine/blocking_pool.h"
#include "engine/event_sink.h"
#include "engine/own_writes.h"
#include "engine/project_watcher.h"
#include "engine/watch_sources.h"
#include "support/clock.h"
#include "support/mutex.h"

namespace tarnwick::engine {

// What an engine is built with besides its project. Every member has a
// default; tests replace the clock and the sources.
struct EngineAdapters {
  // File notifications of the tickets folder and wakes from sleep; the
  // defaults deliver nothing.
  std::shared_ptr<FileEventSource> file_events;
  std::shared_ptr<WakeSource> wake;
  // The clock of the engine and of its coalescer: the wall clock stamps
  // writes and events (UTC RFC 3339 with milliseconds and "Z"); the
  // monotonic clock times the own-write record, the rebuild throttle, the
  // detection delays and the coalescer's waits. Must allow calls from
  // several threads. Default: the system's (support::SystemClock).
  std::shared_ptr<support::Clock> clock;
  // Runs inside every commit's write job just before the file is written;
  // tests use it to hold a worker or to change the file under a writer.
  std::function<void(const core::model::TicketWrite&)> before_write;
  // Runs on the worker once the initial load has read the tickets, before
  // the start goes on; tests change the project there, behind the load.
  std::function<void()> after_initial_load;
  // The file system the write jobs write through; must allow calls from
  // several threads. Default: the system's. Tests pass one that fails on
  // purpose.
  std::shared_ptr<core::storage::FileSystem> file_system;
};

// Whether `path` is an existing folder, following links.
bool is_existing_folder(const std::filesystem::path& path);

// Which folder a path names (links followed): its device and inode.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};
// None when nothing (or no folder) is at `path`.
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path);

// How a changed ticket file is told from the engine's own write of the same
// bytes (see OwnWrites).
enum class OwnWriteCheck {
  // The file notification of a write: the matching record is used up, so a
  // later change back to that text is seen as a change.
  kClaim,
  // A look after a failed write: the matching record belongs to another
  // commit of this engine that won, whose own notification is still to come.
  kPeek,
};

// What is known of a change to one ticket file when it is read.
struct ChangeSeen {
  // The file notifications that named it (coalescedEvents); none when the
  // engine found the change itself.
  uint64_t notifications = 0;
  // When the change was first seen; detectedInMs counts from here.
  MonotonicInstant since;
  OwnWriteCheck own_write = OwnWriteCheck::kClaim;
};

class ProjectEngine : public std::enable_shared_from_this<ProjectEngine> {
  struct Passkey {};

 public:
  // Opens the project of `entry`: canonicalizes its root ("Canonicalizing
  // project folder"), starts the pool, arms the watch of the tickets folder,
  // reads the project file (bringing the agent instruction files up to date
  // when it reads; a project file that does not read is no obstacle here),
  // rebuilds the index (its error fails the start, before a watch that could
  // not be armed does) and starts following the watch, which brings in what
  // changed while the index was read. On failure nothing keeps running.
  static Result<std::shared_ptr<ProjectEngine>> start_with_adapter(core::model::ProjectReference entry, EventSink sink,
                                                                   EngineAdapters adapters = {});

  ProjectEngine(Passkey, core::model::ProjectReference entry, std::filesystem::path root, EventSink sink,
                std::unique_ptr<BlockingPool> pool, EngineAdapters adapters);
  ~ProjectEngine();
  ProjectEngine(const ProjectEngine&) = delete;
  ProjectEngine& operator=(const ProjectEngine&) = delete;

  // The rows, generation and project entry now, with the number of the last
  // event emitted before the rows were read (0 before any).
  core::model::ProjectSnapshot snapshot() const;
  // to_json_text(snapshot()), written from the index's rows without copying
  // them: what opening the project answers.
  std::string snapshot_text() const;

  Result<core::model::TicketDetail> detail(std::string_view ticket_key) const;

  // Ticket writes, as the human actor "local", stamped with the current time.
  Result<core::model::WriteResult> create_ticket(const core::storage::NewTicket& new_ticket);
  Result<core::model::WriteResult> edit_ticket(std::string_view ticket_key, const core::ticket::TicketEdit& edit,
                                               std::string_view expected_hash);
  Result<core::model::WriteResult> add_reference(std::string_view ticket_key, const std::filesystem::path& target,
                                                 std::string_view expected_hash);
  Result<core::model::AttachedFile> attach_path(std::string_view ticket_key, const std::filesystem::path& source,
                                                std::string_view expected_hash);
  Result<core::model::AttachedFile> attach_bytes(std::string_view ticket_key, std::string_view bytes,
                                                 std::string_view file_name, std::string_view expected_hash);
  Result<core::model::WriteResult> reattach_attachment(std::string_view ticket_key, std::string_view file,
                                                       std::string_view expected_hash);

  Result<std::filesystem::path> attachment_to_open(std::string_view ticket_key, std::string_view file) const;
  Result<std::filesystem::path> reference_to_open(std::string_view ticket_key, std::string_view reference_id) const;
  Result<std::filesystem::path> reference_to_reveal(std::string_view ticket_key, std::string_view reference_id) const;

  // Full rebuild on the calling thread (a pool worker): reads the project
  // file first and swaps the index and the entry only when it reads, keeping
  // the entry's registry fields (starred, order). `resume` and `overflow`
  // rebuilds less than 140 ms after the previous such rebuild answer the
  // current snapshot instead. With `emit_event`, emits indexRebuilt.
  Result<core::model::ProjectSnapshot> rebuild_now(core::model::RebuildReason reason, bool emit_event);
  // rebuild_now on the pool, awaited.
  Result<core::model::ProjectSnapshot> rebuild(core::model::RebuildReason reason, bool emit_event);
  // Queues one background rebuild (a request while one is pending is folded
  // into it) and answers the current snapshot at once; the rebuilt rows
  // follow as indexRebuilt.
  Result<core::model::ProjectSnapshot> request_rebuild(core::model::RebuildReason reason);

  // Writes a prepared ticket write on a worker, recorded as the engine's own
  // write first; on success updates the index and answers the new row. On
  // failure the write's own-write entry is forgotten, a claimed new ticket
  // folder is removed when `discard_claimed_folder` and it is empty, and the
  // file is read again as a changed ticket (no notifications, seen since the
  // commit began) so the index, and through ticketChanged the front end,
  // follows whatever it now holds.
  Result<core::model::WriteResult> commit(const core::model::TicketWrite& write, bool discard_claimed_folder);

  // Brings one changed ticket file into the index, reading it once under the
  // ticket's read lock (core/storage/ticket_read_lock.h) through the store's
  // careful read (no final link followed, regular files only, never blocking
  // on a FIFO). Nothing happens when its bytes are one of the engine's own
  // writes or the text the index holds already. Otherwise it is ingested
  // with the id of the last activity the index knew of it, so the change is
  // attributed to what came after, and ticketChanged is emitted. A file that
  // is there but cannot be read comes in as a degraded row carrying the read
  // error; one gone since it was looked at waits for its next notification.
  void read_changed_ticket(const std::filesystem::path& path, const ChangeSeen& seen);
  // Drops the row of a ticket file that is gone or no longer a ticket file;
  // ticketRemoved when there was one.
  void take_out_ticket(const std::filesystem::path& path);

  // Numbers the event (the first is 1) and hands it to the sink.
  void emit(core::model::ProjectEvent event);

  // The project_unavailable error, naming the root.
  AppError unavailable_error() const;
  // Emits projectUnavailable and answers unavailable_error().
  AppError report_unavailable();

  // Nothing when the root still names the folder the engine last read whole
  // (at its start or its last full rebuild); else report_unavailable(). A
  // project folder moved away (or replaced) is never written through the old
  // path: every write of the engine checks this first, and opening the
  // project does.
  Status check_folder();

  const std::filesystem::path& root() const { return root_; }
  core::index::TicketIndex& index() { return *index_; }
  OwnWrites& own_writes() { return *own_writes_; }
  core::model::ProjectReference project() const;
  uint64_t sequence() const { return sequence_.load(); }

 private:
  std::optional<std::string_view> project_key(const core::model::ProjectReference& entry) const;
  Status load();
  void remember_folder(std::optional<FolderIdentity> folder);
  Result<core::model::WriteResult> edit_checked(std::string_view ticket_key, const core::ticket::TicketEdit& edit,
                                                std::string_view expected_hash);
  Status write_on_pool(const core::model::TicketWrite& write);
  void follow_file_after_failed_write(const core::model::TicketWrite& write, MonotonicInstant started);
  std::string utc_now() const;
  MonotonicInstant monotonic_now() const;

  // Fields in teardown order; see the destructor.
  mutable support::Mutex project_mutex_;
  core::model::ProjectReference project_ TW_GUARDED_BY(project_mutex_);
  std::filesystem::path root_;
  std::unique_ptr<core::index::TicketIndex> index_;
  std::unique_ptr<OwnWrites> own_writes_;
  EventSink sink_;
  std::unique_ptr<BlockingPool> pool_;
  support::Mutex watcher_mutex_;
  std::unique_ptr<ProjectWatcher> watcher_ TW_GUARDED_BY(watcher_mutex_);
  std::atomic<uint64_t> sequence_{0};
  support::Mutex last_rebuild_mutex_;
  std::optional<MonotonicInstant> last_rebuild_ TW_GUARDED_BY(last_rebuild_mutex_);
  support::Mutex rebuild_pending_mutex_;
  bool rebuild_pending_ TW_GUARDED_BY(rebuild_pending_mutex_) = false;
  // Held while a new ticket is prepared: the engine's own creations claim
  // their keys one at a time.
  support::Mutex create_lock_;
  // The folder the root named when it was last read whole.
  mutable support::Mutex folder_mutex_;
  std::optional<FolderIdentity> folder_ TW_GUARDED_BY(folder_mutex_);
  EngineAdapters adapters_;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_PROJECT_ENGINE_H_
