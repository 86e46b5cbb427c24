#include "app_state/app_state.h"

#include <utility>

#include "watcher/watched_engine.h"

namespace tarnwick::app_state {

AppState::Starter project_engine_starter() {
  return [](const core::model::ProjectReference& entry, engine::EventSink sink) {
    // Engines of the application follow outside changes of their project.
    return watcher::start_watched_engine(entry, std::move(sink));
  };
}

Result<std::unique_ptr<AppState>> new_app_state(const std::filesystem::path& data_folder) {
  return AppState::create(data_folder, project_engine_starter());
}

}  // namespace tarnwick::app_state
