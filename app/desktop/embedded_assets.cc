/*
 * Finds the host script by its path; a missing entry gives empty text.
 */
#include "desktop/embedded_assets.h"

namespace tarnwick::desktop {

std::string_view host_script() {
  const shell::Asset* script = shell::find_asset(host_assets(), "/desktop-host.js");
  return script ? script->text() : std::string_view();
}

}  // namespace tarnwick::desktop
