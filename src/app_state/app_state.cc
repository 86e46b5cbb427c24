#include "app_state/app_state.h"

#include <utility>

#include "watcher/watched_engine.h"

namespace tarnwick::app_state {

AppState::Starter project_engine_starter(engine::EventSink sink) {
  return [sink = std::move(sink)](const core::model::ProjectReference& entry) {
    // Engines of the application follow outside changes of their project.
    return watcher::start_watched_engine(entry, sink);
  };
}

Result<std::unique_ptr<AppState>> new_app_state(const std::filesystem::path& data_folder, engine::EventSink sink) {
  return AppState::create(data_folder, project_engine_starter(std::move(sink)));
}

}  // namespace tarnwick::app_state
