#include "lib/setup.h"

#include <functional>
#include <memory>
#include <utility>

#include "app_state/app_state.h"
#include "github/star_count.h"
#include "github_client/http_stars.h"
#include "https/https_client.h"
#include "lib/page_event_sink.h"
#include "lib/system_services.h"
#include "platform/bundle_paths.h"
#include "privileged/pkexec_prompt.h"
#include "shell/runtime.h"
#include "shell/state.h"
#include "support/clock.h"
#include "update/check_record.h"
#include "update/update_path.h"
#include "update_client/bundle_updater.h"
#include "zoom/zoom.h"
#include "zoom/zoom_menu.h"

namespace tarnwick::lib {

Status setup(shell::Application& app, const platform::EnvironmentLookup& environment) {
  return setup(app, SetupSettings{}, environment);
}

Status setup(shell::Application& app, const SetupSettings& settings, const platform::EnvironmentLookup& environment) {
  // 0. The system services, with the pages of this build.
  if (app.states().get<SystemServices>() == nullptr) {
    auto services = std::make_shared<SystemServices>(real_system_services());
    services->repository_url = settings.repository_url;
    services->download_page_url = settings.download_page_url;
    app.states().manage<SystemServices>(std::move(services));
  }

  // 1. The application data folder.
  TW_ASSIGN_OR_RETURN(std::filesystem::path data_folder, platform::application_data_folder(environment));

  // 2. AppState: the registry first, then the preferences. A registry that
  // does not parse stops here and is left as it is. Every engine it starts
  // sends its events to the page through the one sink made here, whose one
  // hold keeps the quitting application standing until the state and every
  // engine have let go of it.
  TW_ASSIGN_OR_RETURN(std::unique_ptr<app_state::AppState> state,
                      app_state::new_app_state(data_folder, page_event_sink(app)));

  // The application outlives every state it holds, so the states may keep
  // a reference to it.
  auto spawn = [&app](std::function<void()> job) { app.runtime().spawn(std::move(job)); };
  auto spawn_blocking = [&app](std::function<void()> job) { app.runtime().spawn_blocking(std::move(job)); };
  std::shared_ptr<https::Client> client = std::make_shared<https::CurlClient>();

  // 3. The update back end, only when running from a bundle (which also
  // starts the sweep of leftovers beside it).
  std::shared_ptr<update::Updater> updater;
  if (platform::running_from_bundle()) {
    update_client::UpdaterParts parts;
    parts.spawn = spawn;
    parts.client = client;
    parts.privileged = std::make_shared<privileged::PkexecPrompt>();
    // The successor has started: this process ends.
    parts.quit = [&app] { app.request_exit(0); };
    updater = update_client::BundleUpdater::attach(settings.update, settings.version, std::move(parts), spawn_blocking);
  }

  // 4. UpdatePath.
  app.states().manage<update::UpdatePath>(std::make_shared<update::UpdatePath>(
      settings.version, std::make_shared<support::SystemClock>(), updater, data_folder / update::kCheckRecordFileName));

  // 5. StarCount.
  app.states().manage<github::StarCount>(std::make_shared<github::StarCount>(std::make_shared<github_client::HttpStars>(
      spawn, client, github_client::StarsEndpoint{settings.star_count_url})));

  // 6. AppState.
  app.states().manage<app_state::AppState>(std::shared_ptr<app_state::AppState>(std::move(state)));

  // 7. Zoom, at 100 percent.
  app.states().manage<zoom::Zoom>(std::make_shared<zoom::Zoom>(zoom::kActualSize));

  // 8. The application menu with the zoom items, in place of the shell's.
  TW_ASSIGN_OR_RETURN(shell::Menu menu, zoom::menu_with_zoom(app));
  return app.set_menu(menu);
}

void on_menu_event(shell::Application& app, const std::string& item) { zoom::on_menu_event(app, item); }

}  // namespace tarnwick::lib
