// The desktop application's setup hook, run once on the main thread when
// the event loop is ready and the window exists, before the page loads (so
// no command ever finds a shared state missing).
//
// In order: the system services with the build's addresses (unless a host
// registered its own), the data folder, AppState built from it (the
// registry, then the preferences, its engines sending their events to the
// page through one event sink), the update back end when the program
// runs from its bundle, the shared states registered by type (UpdatePath,
// StarCount, AppState, Zoom), and the application menu with the zoom items. A failure stops
// start-up; the shell prints setup_failure_line and exits with status 101.
#ifndef TARNWICK_LIB_SETUP_H_
#define TARNWICK_LIB_SETUP_H_

#include <string>
#include <string_view>

#include "core/error/result.h"
#include "platform/data_folder.h"
#include "shell/application.h"
#include "update_client/update_client.h"

namespace tarnwick::lib {

// What the hook takes from the build besides the data folder (the desktop
// fills it from its build settings, config/app_config.h).
struct SetupSettings {
  // The package version the update path compares releases with.
  std::string version;
  // Where releases come from; an endpoint or key that cannot be used
  // leaves the application without an update back end, silently.
  update_client::UpdateConfig update;
  // The repository record the star count reads; empty: no count.
  std::string star_count_url;
  // The pages open_repository and open_download_page open in the browser.
  std::string repository_url;
  std::string download_page_url;
};

Status setup(shell::Application& app, const SetupSettings& settings,
             const platform::EnvironmentLookup& environment = platform::process_environment());

// With the default settings: no version, no update endpoint, no star count
// address and no pages to open.
Status setup(shell::Application& app, const platform::EnvironmentLookup& environment = platform::process_environment());

// The menu-event hook: every item of the application menu that the shell
// does not answer itself (Quit) comes here.
void on_menu_event(shell::Application& app, const std::string& item);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_SETUP_H_
