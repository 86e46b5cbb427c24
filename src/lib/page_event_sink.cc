#include "lib/page_event_sink.h"

#include <string>

#include "core/model/events.h"
#include "support/json.h"

namespace tarnwick::lib {

engine::EventSink page_event_sink(shell::Application& app) {
  // An engine keeps its sink until its last reference goes, which may be on
  // one of its own workers after the application let go of its states: the
  // hold keeps the quitting application standing until then.
  return [&app, hold = app.hold()](const core::model::StreamEnvelope& envelope) {
    try {
      app.emit(std::string(kProjectEvent), support::dump_json(core::model::to_json(envelope)));
    } catch (...) {
      // An event that cannot be built or delivered is dropped.
    }
  };
}

}  // namespace tarnwick::lib
