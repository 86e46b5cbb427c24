// Starting a ProjectEngine that follows its tickets folder with this
// platform's own sources of outside changes: inotify for the files, logind's
// wake signal on the system bus (inotify_source.h, logind_wake.h). The
// engine owns the watch, the coalescer thread and the wake observation
// (engine/project_watcher.h); this only chooses the sources.
#ifndef TARNWICK_WATCHER_WATCHED_ENGINE_H_
#define TARNWICK_WATCHER_WATCHED_ENGINE_H_

#include <memory>

#include "core/error/result.h"
#include "core/model/project_reference.h"
#include "engine/event_sink.h"
#include "engine/project_engine.h"

namespace tarnwick::watcher {

// ProjectEngine::start_with_adapter with the sources left empty in
// `adapters` filled in by the platform's own.
Result<std::shared_ptr<engine::ProjectEngine>> start_watched_engine(core::model::ProjectReference entry,
                                                                    engine::EventSink sink,
                                                                    engine::EngineAdapters adapters = {});

}  // namespace tarnwick::watcher

#endif  // TARNWICK_WATCHER_WATCHED_ENGINE_H_
