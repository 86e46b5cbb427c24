#include "watcher/engine_burst.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/storage/content_hash.h"
#include "core/storage/ticket_file.h"
#include "engine/ticket_read_lock.h"

namespace tarnwick::watcher {

namespace model = core::model;
namespace storage = core::storage;

namespace {

enum class Presence { kPresent, kGone, kUnknown };

// Only a missing file (or a missing folder on its way) means the ticket is
// gone; a file that cannot be looked at for another reason (permission, I/O)
// stays, as a degraded row.
Presence presence_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return Presence::kPresent;
  return errno == ENOENT || errno == ENOTDIR ? Presence::kGone : Presence::kUnknown;
}

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

const std::string& row_hash(const model::TicketRow& row) {
  return std::visit([](const auto& form) -> const std::string& { return form.content_hash; }, row);
}

std::optional<std::string> last_activity_id(const std::optional<model::TicketRow>& row) {
  if (!row.has_value()) return std::nullopt;
  const auto* indexed = std::get_if<model::IndexedRow>(&*row);
  if (indexed == nullptr || !indexed->last_activity.has_value()) return std::nullopt;
  return indexed->last_activity->id;
}

bool is_existing_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// A file found gone at the start of the burst: its row goes, with an event
// when it had one.
void take_out(engine::ProjectEngine& engine, const std::filesystem::path& path) {
  if (std::optional<std::string> removed = engine.index().remove_path(path)) {
    engine.emit(model::TicketRemoved{*removed});
  }
}

// A file that is there but cannot be looked at or read (permission, I/O)
// is not a removal: it comes in as a degraded row carrying the read error,
// with an event when its row changes.
void read_unreadable(engine::ProjectEngine& engine, const std::filesystem::path& path, uint64_t count,
                     MonotonicInstant burst_start, std::optional<std::string_view> project_key,
                     const std::function<MonotonicInstant()>& now) {
  const std::optional<std::string> key = storage::directory_key(path);
  const std::optional<model::TicketRow> current = key ? engine.index().row(*key) : std::optional<model::TicketRow>{};
  Result<core::index::IngestedTicket> ingested = engine.index().ingest_attributing(path, project_key, std::nullopt);
  if (!ingested.ok()) return;
  if (current && model::to_json(*current) == model::to_json(ingested->row)) return;
  const double detected_ms = std::chrono::duration<double, std::milli>(now() - burst_start).count();
  engine.emit(model::TicketChanged{std::move(ingested->row), count, detected_ms, std::move(ingested->attribution)});
}

// A file that settled: read unless it is the engine's own write or the text
// the index already holds.
void read_in(engine::ProjectEngine& engine, const std::filesystem::path& path, uint64_t count,
             MonotonicInstant burst_start, std::optional<std::string_view> project_key,
             const std::function<MonotonicInstant()>& now) {
  std::optional<std::string> bytes = read_whole(path);
  if (!bytes) {
    read_unreadable(engine, path, count, burst_start, project_key, now);
    return;
  }
  const std::string hash = storage::content_hash(*bytes);
  if (engine.own_writes().claim(path, hash, now())) return;

  const std::optional<std::string> key = storage::directory_key(path);
  const std::optional<model::TicketRow> current = key ? engine.index().row(*key) : std::optional<model::TicketRow>{};
  if (current && row_hash(*current) == hash) return;
  const std::optional<std::string> previous = last_activity_id(current);

  Result<core::index::IngestedTicket> ingested = [&] {
    engine::TicketReadLock lock(path);
    return engine.index().ingest_attributing(path, project_key,
                                             previous ? std::optional<std::string_view>(*previous) : std::nullopt);
  }();
  if (!ingested.ok()) return;
  const double detected_ms = std::chrono::duration<double, std::milli>(now() - burst_start).count();
  engine.emit(model::TicketChanged{std::move(ingested->row), count, detected_ms, std::move(ingested->attribution)});
}

}  // namespace

void process_burst(engine::ProjectEngine& engine, const ChangedFiles& changed, MonotonicInstant burst_start,
                   const BurstOptions& options) {
  if (!is_existing_folder(engine.root())) {
    (void)engine.report_unavailable();
    return;
  }
  const Pause pause = options.pause
                          ? options.pause
                          : Pause([](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); });
  const std::function<MonotonicInstant()> now =
      options.now ? options.now : std::function<MonotonicInstant()>([] { return engine::MonotonicClock::now(); });
  const model::ProjectReference entry = engine.project();
  const std::optional<std::string_view> project_key =
      entry.key.empty() ? std::nullopt : std::optional<std::string_view>(entry.key);

  // First which files are there, then those settle together, then every
  // file is taken out or read in path order: the events keep that order and
  // each file goes through the same steps as on its own, while the burst
  // pauses only as often as its slowest file needs.
  std::vector<Presence> presence;
  std::vector<Settled> settled;
  try {
    std::vector<std::filesystem::path> present;
    presence.reserve(changed.size());
    for (const auto& [path, count] : changed) {
      presence.push_back(presence_of(path));
      if (presence.back() == Presence::kPresent) present.push_back(path);
    }
    settled = wait_until_settled(present, look_at, pause);
  } catch (...) {
    // Without memory for the burst's bookkeeping no file is touched; they
    // come back with their next notification or the next rebuild.
    return;
  }
  size_t next = 0;
  size_t next_present = 0;
  for (const auto& [path, count] : changed) {
    const Presence found = presence[next++];
    try {
      switch (found) {
        case Presence::kGone:
          take_out(engine, path);
          break;
        case Presence::kUnknown:
          read_unreadable(engine, path, count, burst_start, project_key, now);
          break;
        case Presence::kPresent:
          if (settled[next_present++] == Settled::kRead) read_in(engine, path, count, burst_start, project_key, now);
          break;
      }
    } catch (...) {
      // One file that fails to come in must not stop the burst or the
      // coalescer; it is picked up again by its next notification.
    }
  }
}

EngineBurstTarget::EngineBurstTarget(std::shared_ptr<engine::ProjectEngine> engine, BurstOptions options)
    : engine_(std::move(engine)), options_(std::move(options)) {}

void EngineBurstTarget::rebuild(model::RebuildReason reason) { (void)engine_->rebuild(reason, true); }

void EngineBurstTarget::report_unavailable() { (void)engine_->report_unavailable(); }

void EngineBurstTarget::process_burst(const ChangedFiles& changed, MonotonicInstant burst_start) {
  watcher::process_burst(*engine_, changed, burst_start, options_);
}

}  // namespace tarnwick::watcher
