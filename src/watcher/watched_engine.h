// Starting a ProjectEngine that follows its tickets folder: the engine's
// file and wake sources are routed onto one SignalChannel, read by the
// coalescer thread "tw-coalescer", which brings outside changes into the
// engine's index and emits their events.
//
// Ownership: the coalescer holds only a weak reference to the engine and a
// counted one while it applies a burst. The file watch handed to the engine
// owns the coalescer thread: when the engine's teardown stops its watcher
// (wake observation first, then the file watch), the channel closes and the
// file watch joins the coalescer, except when the teardown runs on the
// coalescer itself, which is then left to end on its own.
#ifndef TARNWICK_WATCHER_WATCHED_ENGINE_H_
#define TARNWICK_WATCHER_WATCHED_ENGINE_H_

#include <memory>
#include <string_view>

#include "core/error/result.h"
#include "core/model/project_reference.h"
#include "engine/event_sink.h"
#include "engine/project_engine.h"

namespace tarnwick::watcher {

// "tw-coalescer"
inline constexpr std::string_view kCoalescerThreadName = "tw-coalescer";

// Starts the engine of `entry` like ProjectEngine::start_with_adapter, with
// its watch running. Sources left empty in `adapters` are the platform's own:
// inotify for files, logind's wake signal on the system bus. A coalescer
// thread that cannot be started gives "Starting watcher worker failed: {}"
// (internal, not recoverable), and the engine is torn down again.
Result<std::shared_ptr<engine::ProjectEngine>> start_watched_engine(core::model::ProjectReference entry,
                                                                    engine::EventSink sink,
                                                                    engine::EngineAdapters adapters = {});

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_WATCHED_ENGINE_H_
