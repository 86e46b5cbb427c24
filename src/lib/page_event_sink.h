// The desktop application's EventSink, the engines' way to the page: every
// project event an engine emits goes to the page as
// "tarnwick://project-event", its StreamEnvelope written as compact JSON
// with the members in their fixed order. (The sink's type is the engine's,
// engine/event_sink.h.)
//
// Threads: the sink is called from engine threads and command threads at
// once; each call only hands the text to Application::emit, which never
// waits for the page. A failure is dropped: the engine is never told.
#ifndef TARNWICK_LIB_PAGE_EVENT_SINK_H_
#define TARNWICK_LIB_PAGE_EVENT_SINK_H_

#include <string_view>

#include "engine/event_sink.h"
#include "shell/application.h"

namespace tarnwick::lib {

inline constexpr std::string_view kProjectEvent = "tarnwick://project-event";

// A new sink around `app`, holding it (Application::hold) for as long as
// the sink or a copy of it lives: the quitting application waits until
// every engine has let go of its copy. The setup hook makes the one sink
// of the application and gives it to the engine starter.
engine::EventSink page_event_sink(shell::Application& app);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_PAGE_EVENT_SINK_H_
