#include "lib/ticket_commands.h"

#include <memory>

#include "core/model/snapshot.h"
#include "core/model/ticket_detail.h"
#include "lib/answers.h"
#include "lib/event_sink.h"

namespace tarnwick::lib::ticket_commands {
namespace {

using core::model::to_json;

Result<std::shared_ptr<engine::ProjectEngine>> engine_of(const CommandCall& call) {
  return call.state->engine(call.args.text("projectId"), event_sink(call.app));
}

}  // namespace

Answer read_ticket(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, engine_of(call));
  return record_answer(engine->detail(call.args.text("ticketKey")));
}

Answer rebuild_index(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<engine::ProjectEngine> engine, engine_of(call));
  return record_answer(engine->request_rebuild(call.args.reason("reason")));
}

}  // namespace tarnwick::lib::ticket_commands
