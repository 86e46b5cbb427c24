// AppState: the workspace state of the desktop application, over the
// project engine. The command line tool, which starts no engine, loads only
// the stores (data_folder/data_folder_stores.h).
#ifndef TARNWICK_APP_STATE_APP_STATE_H_
#define TARNWICK_APP_STATE_APP_STATE_H_

#include <filesystem>
#include <memory>

#include "app_state/basic_app_state.h"
#include "core/error/result.h"
#include "engine/event_sink.h"
#include "engine/project_engine.h"

namespace tarnwick::app_state {

using AppState = BasicAppState<engine::ProjectEngine>;

// Starts a project's engine from its registry entry, with the engine's own
// file-event and wake adapters, and a copy of `sink`: every engine's events
// go there, and the sink lives as long as the starter or an engine it
// started.
AppState::Starter project_engine_starter(engine::EventSink sink);

// AppState::new: the registry, then the preferences of `data_folder`, and
// engines started by project_engine_starter with `sink`. Fails only with the
// registry's load error.
Result<std::unique_ptr<AppState>> new_app_state(const std::filesystem::path& data_folder, engine::EventSink sink);

}  // namespace tarnwick::app_state

#endif  // TARNWICK_APP_STATE_APP_STATE_H_
