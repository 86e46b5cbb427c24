#include "lib/setup.h"

#include <memory>
#include <utility>

#include "app_state/app_state.h"
#include "shell/state.h"

namespace tarnwick::lib {

Status setup(shell::Application& app, const platform::EnvironmentLookup& environment) {
  // 1. The application data folder.
  TW_ASSIGN_OR_RETURN(std::filesystem::path data_folder, platform::application_data_folder(environment));

  // 2. AppState: the registry first, then the preferences. A registry that
  // does not parse stops here and is left as it is.
  TW_ASSIGN_OR_RETURN(std::unique_ptr<app_state::AppState> state, app_state::new_app_state(data_folder));

  // 3. The update back end, when running from a bundle.
  // 4. UpdatePath.
  // 5. StarCount.

  // 6. AppState.
  app.states().manage<app_state::AppState>(std::shared_ptr<app_state::AppState>(std::move(state)));

  // 7. Zoom.
  // 8. The application menu with the zoom items.
  return {};
}

void on_menu_event(shell::Application& app, const std::string& item) {
  // The View menu's zoom items are answered here.
  (void)app;
  (void)item;
}

}  // namespace tarnwick::lib
