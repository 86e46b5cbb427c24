// The desktop application's event sink: how every project engine hands its
// project events to the page. Each envelope is written as JSON and emitted
// under "tarnwick://project-event" to every page that listens; a failure
// (an envelope that cannot be written, an event loop that is gone) is
// dropped, and the engine is never told or kept waiting.
#ifndef TARNWICK_LIB_EVENT_SINK_H_
#define TARNWICK_LIB_EVENT_SINK_H_

#include <string_view>

#include "engine/event_sink.h"
#include "shell/application.h"

namespace tarnwick::lib {

inline constexpr std::string_view kProjectEvent = "tarnwick://project-event";

// A sink around `app`, which outlives every engine (the application tears
// down AppState, and with it the engines, before it goes). Safe to call from
// several threads at once.
engine::EventSink event_sink(shell::Application& app);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_EVENT_SINK_H_
