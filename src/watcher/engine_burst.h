// The coalescer's actions on a real ProjectEngine: bringing a burst of
// changed ticket files into the index, the full rebuilds it asks for, and
// reporting the project unavailable.
//
// Thread rules: runs on the coalescer thread. The target holds a counted
// reference to the engine for as long as it lives, so the coalescer keeps
// one only while it applies a burst or an idle check.
#ifndef TARNWICK_WATCHER_ENGINE_BURST_H_
#define TARNWICK_WATCHER_ENGINE_BURST_H_

#include <functional>
#include <memory>

#include "engine/project_engine.h"
#include "watcher/coalescer.h"
#include "watcher/collect_event.h"
#include "watcher/settle.h"

namespace tarnwick::watcher {

struct BurstOptions {
  // The pause between two looks at a changed file; default: sleeping.
  Pause pause;
  // The clock of the engine's own-write record and of detectedInMs; default:
  // the steady clock.
  std::function<MonotonicInstant()> now;
};

// Brings `changed` into the index of `engine`, in path order: a file that is
// gone when the burst starts is removed (ticketRemoved when it was indexed);
// the others settle together (settle.h), and one that settles and is neither
// the engine's own write nor the text the index holds is read (ticketChanged,
// with the number of notifications that named it and the attribution of its
// last activity). A project folder that is gone is reported unavailable
// instead. Errors of single files are dropped: the file comes back with its
// next notification or the next rebuild.
void process_burst(engine::ProjectEngine& engine, const ChangedFiles& changed, MonotonicInstant burst_start,
                   const BurstOptions& options = {});

class EngineBurstTarget final : public BurstTarget {
 public:
  EngineBurstTarget(std::shared_ptr<engine::ProjectEngine> engine, BurstOptions options);

  void rebuild(core::model::RebuildReason reason) override;
  void report_unavailable() override;
  void process_burst(const ChangedFiles& changed, MonotonicInstant burst_start) override;

 private:
  std::shared_ptr<engine::ProjectEngine> engine_;
  BurstOptions options_;
};

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_ENGINE_BURST_H_
