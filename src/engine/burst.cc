#include "engine/burst.h"

#include <thread>
#include <utility>
#include <vector>

#include "core/storage/ticket_file.h"

namespace tarnwick::engine {

void process_burst(ProjectEngine& engine, const ChangedFiles& changed, MonotonicInstant burst_start,
                   const BurstOptions& options) {
  if (!is_existing_folder(engine.root())) {
    (void)engine.report_unavailable();
    return;
  }
  const Pause pause = options.pause
                          ? options.pause
                          : Pause([](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); });

  // First which files are ticket files, then those settle together, then
  // every file is taken out or read in path order: the events keep that
  // order and each file goes through the same steps as on its own, while
  // the burst pauses only as often as its slowest file needs.
  std::vector<bool> listed;
  std::vector<Settled> settled;
  try {
    std::vector<std::filesystem::path> present;
    listed.reserve(changed.size());
    for (const auto& [path, count] : changed) {
      listed.push_back(core::storage::is_ticket_file_entry(path));
      if (listed.back()) present.push_back(path);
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
    const bool is_ticket_file = listed[next++];
    try {
      if (!is_ticket_file) {
        engine.take_out_ticket(path);
      } else if (settled[next_present++] == Settled::kRead) {
        engine.read_changed_ticket(path, {count, burst_start, OwnWriteCheck::kClaim});
      }
    } catch (...) {
      // One file that fails to come in must not stop the burst or the
      // coalescer; it is picked up again by its next notification.
    }
  }
}

EngineBurstTarget::EngineBurstTarget(std::shared_ptr<ProjectEngine> engine, BurstOptions options)
    : engine_(std::move(engine)), options_(std::move(options)) {}

void EngineBurstTarget::rebuild(core::model::RebuildReason reason) { (void)engine_->rebuild(reason, true); }

void EngineBurstTarget::report_unavailable() { (void)engine_->report_unavailable(); }

void EngineBurstTarget::process_burst(const ChangedFiles& changed, MonotonicInstant burst_start) {
  engine::process_burst(*engine_, changed, burst_start, options_);
}

}  // namespace tarnwick::engine
