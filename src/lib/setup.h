// The desktop application's setup hook, run once on the main thread when
// the event loop is ready and the window exists, before the page loads (so
// no command ever finds a shared state missing).
//
// In order: the data folder, AppState built from it (the registry, then the
// preferences), the shared states registered by type. A failure stops
// start-up; the shell prints setup_failure_line and exits with status 101.
#ifndef TARNWICK_LIB_SETUP_H_
#define TARNWICK_LIB_SETUP_H_

#include <string>
#include <string_view>

#include "core/error/result.h"
#include "platform/data_folder.h"
#include "shell/application.h"

namespace tarnwick::lib {

Status setup(shell::Application& app, const platform::EnvironmentLookup& environment = platform::process_environment());

// The menu-event hook: every item of the application menu that the shell
// does not answer itself (Quit) comes here.
void on_menu_event(shell::Application& app, const std::string& item);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_SETUP_H_
