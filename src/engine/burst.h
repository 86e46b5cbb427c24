// The coalescer's actions on a real ProjectEngine: bringing a burst of
// changed ticket files into the index, the full rebuilds it asks for, and
// reporting the project unavailable.
//
// Thread rules: runs on the coalescer thread. The target holds a counted
// reference to the engine for as long as it lives, so the coalescer keeps
// one only while it applies a burst or an idle check.
#ifndef TARNWICK_ENGINE_BURST_H_
#define TARNWICK_ENGINE_BURST_H_

#include <memory>

#include "engine/coalescer.h"
#include "engine/collect_event.h"
#include "engine/project_engine.h"
#include "engine/settle.h"

namespace tarnwick::engine {

struct BurstOptions {
  // The pause between two looks at a changed file; default: sleeping.
  Pause pause;
};

// Brings `changed` into the index of `engine`, in path order. A path that is
// not a ticket file when the burst starts, as the ticket listing sees one (a
// regular file in a real folder; no link, FIFO or device), is taken out
// (ticketRemoved when it was indexed): a rebuild would not list it either.
// The others settle together (settle.h) and are read as changed tickets
// (ProjectEngine::read_changed_ticket). A project folder that is gone is
// reported unavailable instead. Errors of single files are dropped: the file
// comes back with its next notification or the next rebuild.
void process_burst(ProjectEngine& engine, const ChangedFiles& changed, MonotonicInstant burst_start,
                   const BurstOptions& options = {});

class EngineBurstTarget final : public BurstTarget {
 public:
  EngineBurstTarget(std::shared_ptr<ProjectEngine> engine, BurstOptions options);

  void rebuild(core::model::RebuildReason reason) override;
  void report_unavailable() override;
  void process_burst(const ChangedFiles& changed, MonotonicInstant burst_start) override;

 private:
  std::shared_ptr<ProjectEngine> engine_;
  BurstOptions options_;
};

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_BURST_H_
