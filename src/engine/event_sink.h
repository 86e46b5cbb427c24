// EventSink: where an engine hands the project events it emits.
//
// The sink is called on whichever thread emits (a command's thread, a pool
// worker, the coalescer), with no lock of the engine held. It must be safe
// to call from several threads at once and must never wait on whoever
// receives the events (the desktop's sink queues them for the main thread):
// an engine thread blocked in the sink would hold up writes and watching.
#ifndef TARNWICK_ENGINE_EVENT_SINK_H_
#define TARNWICK_ENGINE_EVENT_SINK_H_

#include <functional>

#include "core/model/events.h"

namespace tarnwick::engine {

using EventSink = std::function<void(const core::model::StreamEnvelope& envelope)>;

}  // namespace tarnwick::engine

#endif  // TARNWICK_ENGINE_EVENT_SINK_H_
