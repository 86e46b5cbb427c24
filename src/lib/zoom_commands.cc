#include "lib/zoom_commands.h"

#include <memory>
#include <optional>

#include "lib/shared_states.h"
#include "shell/state.h"
#include "zoom/zoom.h"

namespace tarnwick::lib::zoom_commands {

Answer zoom_app(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<zoom::Zoom> zoom, shared_state<zoom::Zoom>(call, "zoom level"));
  Result<uint16_t> level = zoom->step(call.args.zoom_intent("intent"), *call.view);
  if (!level.ok()) return zoom::zoom_refused(level.error());
  return support::OrderedJson(*level);
}

Answer restore_zoom(const CommandCall& call) {
  TW_ASSIGN_OR_RETURN(std::shared_ptr<zoom::Zoom> zoom, shared_state<zoom::Zoom>(call, "zoom level"));
  Result<std::optional<uint16_t>> level = zoom->restore(call.args.u16("level"), *call.view);
  if (!level.ok()) return zoom::zoom_refused(level.error());
  if (!level->has_value()) return support::OrderedJson(nullptr);
  return support::OrderedJson(**level);
}

}  // namespace tarnwick::lib::zoom_commands
