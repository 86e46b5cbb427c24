// The desktop application's configuration, fixed when the program is built:
// its identity, its one window, the page's content security policy, the
// bundle and the addresses of the outside services. Nothing here is read at
// run time; CMake fills in the build settings (app_config.cc.in).
#ifndef TARNWICK_APP_CONFIG_APP_CONFIG_H_
#define TARNWICK_APP_CONFIG_APP_CONFIG_H_

#include <array>
#include <span>
#include <string_view>

namespace tarnwick::config {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view bundle_identifier;
  std::string_view package_name;
  std::string_view authors;
  std::string_view description;
};

inline constexpr Identity kIdentity{
    .product_name = "Tarnwick",
    .version = "0.4.0",
    .bundle_identifier = "io.tarnwick.desktop",
    .package_name = "tarnwick-desktop",
    .authors = "Tarnwick",
    .description = "Tarnwick local-first desktop application",
};

struct WindowConfig {
  std::string_view label;
  std::string_view url;  // of the embedded page
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  // The shell takes no file drops itself: a file dragged onto the window is
  // the page's own drag and drop event.
  bool drag_drop_enabled;
};

inline constexpr WindowConfig kWindow{
    .label = "main",
    .url = "index.html",
    .title = "Tarnwick",
    .width = 1180,
    .height = 780,
    .min_width = 760,
    .min_height = 620,
    .drag_drop_enabled = false,
};

// The one policy of the page, in every build.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; connect-src ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost "
    "tarnwick-attachment: http://tarnwick-attachment.localhost; media-src tarnwick-attachment: "
    "http://tarnwick-attachment.localhost; style-src 'self' 'unsafe-inline'; script-src 'self'";

// Where the page comes from. The embedded page is served under the app
// scheme; a development build loads it from the local development server.
inline constexpr std::string_view kAppScheme = "tarnwick-app";
inline constexpr std::string_view kEmbeddedOrigin = "tarnwick-app://localhost";
inline constexpr std::string_view kDevServerOrigin = "http://localhost:1420";
inline constexpr std::string_view kAttachmentScheme = "tarnwick-attachment";
inline constexpr std::string_view kAttachmentBase = "tarnwick-attachment://localhost/";

// The front end's output folder, relative to the configuration's folder;
// the CMake build writes it into the build tree and embeds it from there.
inline constexpr std::string_view kFrontendDist = "../dist";

inline constexpr std::array<std::string_view, 6> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.png",  "icons/icon.icns",   "icons/icon.ico",
};

inline constexpr int kWindowIconSize = 32;

// Build settings (CMake cache), see app_config.cc.in: every setting chosen
// when the program is built, the package version aside (kIdentity.version,
// held against the CMake project's version by app_config_test).
struct BuildSettings {
  bool dev_server;                      // TARNWICK_DEV_SERVER
  std::string_view update_endpoint;     // TARNWICK_UPDATE_ENDPOINT; empty: none configured
  std::string_view update_pubkey;       // TARNWICK_UPDATE_PUBKEY; empty: none configured
  std::string_view star_count_address;  // TARNWICK_STAR_COUNT_ADDRESS
  std::string_view repository_url;      // TARNWICK_REPOSITORY_URL: the project's public repository page
  std::string_view download_page_url;   // TARNWICK_DOWNLOAD_PAGE_URL: the product's download page
};

const BuildSettings& build_settings();

// The origin the window treats as the program's own.
std::string_view app_origin();
// The first address the window loads.
std::string_view start_url();

// The default window icon: 32 × 32 pixels, RGBA, rows from the top.
std::span<const unsigned char, kWindowIconSize * kWindowIconSize * 4> window_icon_rgba();

}  // namespace tarnwick::config

#endif  // TARNWICK_APP_CONFIG_APP_CONFIG_H_
