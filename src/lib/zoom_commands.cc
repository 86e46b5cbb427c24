/*
 * Passes a zoom step or a stored level to the shared Zoom with the calling view, and answers the
 * resulting level as a number or the refusal as an error.
 */
#include "lib/zoom_commands.h"

#include <memory>
#include <optional>

#include "shell/state.h"
#include "zoom/zoom.h"

namespace tarnwick::lib::zoom_commands {

CommandResult zoom_app(const CommandCall& call) {
  zoom::Zoom* zoom = call.zoom;
  Result<uint16_t> level = zoom->step(call.args.zoom_intent("intent"), *call.view);
  if (!level.ok()) return zoom::zoom_refused(level.error());
  return support::OrderedJson(*level);
}

CommandResult restore_zoom(const CommandCall& call) {
  zoom::Zoom* zoom = call.zoom;
  Result<std::optional<uint16_t>> level = zoom->restore(call.args.u16("level"), *call.view);
  if (!level.ok()) return zoom::zoom_refused(level.error());
  // Two layers: an error means the view refused, an empty value that the level is no rung.
  if (!level->has_value()) return support::OrderedJson(nullptr);
  return support::OrderedJson(**level);
}

}  // namespace tarnwick::lib::zoom_commands
