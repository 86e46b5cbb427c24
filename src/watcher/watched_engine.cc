/*
 * Starts a project engine after filling in the change sources that the caller left empty.
 */
#include "watcher/watched_engine.h"

#include <utility>

#include "watcher/inotify_source.h"
#include "watcher/logind_wake.h"

namespace tarnwick::watcher {

Result<std::shared_ptr<engine::ProjectEngine>> start_watched_engine(core::model::ProjectReference entry,
                                                                    engine::EventSink sink,
                                                                    engine::EngineAdapters adapters) {
  // Each source is tested on its own, so a caller can supply one, such as a fake, and still get
  // the platform's other.
  if (!adapters.file_events) adapters.file_events = std::make_shared<InotifyFileEvents>();
  if (!adapters.wake) adapters.wake = std::make_shared<LogindWake>();
  return engine::ProjectEngine::start_with_adapter(std::move(entry), std::move(sink), std::move(adapters));
}

}  // namespace tarnwick::watcher
