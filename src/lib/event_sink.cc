#include "lib/event_sink.h"

#include <exception>
#include <string>

#include "support/json.h"

namespace tarnwick::lib {

engine::EventSink event_sink(shell::Application& app) {
  shell::Application* target = &app;
  return [target](const core::model::StreamEnvelope& envelope) {
    try {
      target->emit(std::string(kProjectEvent), support::dump_json(core::model::to_json(envelope)));
    } catch (const std::exception&) {
      // Nothing to tell: the page rebuilds from a snapshot when it sees a
      // gap in the sequence.
    }
  };
}

}  // namespace tarnwick::lib
