#include "desktop/run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "desktop/embedded_assets.h"
#include "handoff/handoff.h"
#include "lib/attachment_scheme_handler.h"
#include "lib/instance_id.h"
#include "lib/invoke.h"
#include "lib/process_started.h"
#include "lib/setup.h"
#include "shell/startup.h"
#include "shell_gtk/shell_gtk.h"

namespace tarnwick::desktop {
namespace {

// Web and mail addresses the window will not show go to the system.
class SystemOpener : public shell::UriOpener {
 public:
  bool open(const std::string& uri) override { return handoff::system_handoff().open_web_url(uri); }
};

// The build's version, update endpoint and key, the star count's address
// and the pages the commands open.
lib::SetupSettings setup_settings() {
  const config::BuildSettings& build = config::build_settings();
  lib::SetupSettings settings;
  settings.version = std::string(config::kIdentity.version);
  settings.update.endpoint = std::string(build.update_endpoint);
  settings.update.public_key = std::string(build.update_pubkey);
  settings.star_count_url = std::string(build.star_count_address);
  settings.repository_url = std::string(build.repository_url);
  settings.download_page_url = std::string(build.download_page_url);
  return settings;
}

}  // namespace

shell::GtkShellOptions shell_options() {
  shell::GtkShellOptions options;
  options.application_id = lib::desktop_application_id(config::kIdentity.bundle_identifier);
  options.product_name = std::string(config::kIdentity.product_name);
  options.window_label = std::string(config::kWindow.label);
  options.title = std::string(config::kWindow.title);
  options.width = config::kWindow.width;
  options.height = config::kWindow.height;
  options.min_width = config::kWindow.min_width;
  options.min_height = config::kWindow.min_height;
  options.icon_rgba = config::window_icon_rgba();
  options.icon_size = config::kWindowIconSize;
  options.app_scheme = std::string(config::kAppScheme);
  options.app_origin = std::string(config::app_origin());
  options.start_url = std::string(config::start_url());
  options.assets = page_assets();
  options.content_security_policy = std::string(config::kContentSecurityPolicy);
  options.host_script = std::string(host_script());
  options.attachment_base = std::string(config::kAttachmentBase);
  // The page's resolved appearance (light or dark), which the menu bar follows.
  options.appearance_attribute = "data-theme";
  // Attachments the page shows, answered from the registry on a blocking
  // worker; registered (secure) before the first load.
  options.schemes.emplace_back(std::string(config::kAttachmentScheme), lib::serve_attachment_call);
  options.opener = std::make_shared<SystemOpener>();
  options.setup = [](shell::Application& app) { return lib::setup(app, setup_settings()); };
  options.on_menu_event = lib::on_menu_event;
  options.invoke = lib::invoke_handler;
  return options;
}

namespace {

int start() {
  lib::mark_process_started();
  // A page or a helper that goes away must not take the program with it.
  std::signal(SIGPIPE, SIG_IGN);

  Status display = shell::open_display();
  if (!display.ok()) {
    std::fprintf(stderr, "%s\n", shell::build_failure_line(display.error().message()).c_str());
    return shell::kStartupFailureStatus;
  }
  shell::GtkShell shell(shell_options());
  return shell.run_application();
}

}  // namespace

int run() {
  try {
    return start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", shell::build_failure_line(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "%s\n", shell::build_failure_line("an unknown failure").c_str());
  }
  return shell::kStartupFailureStatus;
}

}  // namespace tarnwick::desktop
