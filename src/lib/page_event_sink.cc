#include "lib/page_event_sink.h"

#include <string>

#include "core/model/events.h"
#include "support/json.h"

namespace tarnwick::lib {

engine::EventSink page_event_sink(shell::Application& app) {
  return [&app](const core::model::StreamEnvelope& envelope) {
    try {
      app.emit(std::string(kProjectEvent), support::dump_json(core::model::to_json(envelope)));
    } catch (...) {
      // An event that cannot be built or delivered is dropped.
    }
  };
}

}  // namespace tarnwick::lib
