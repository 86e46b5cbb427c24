// The front end compiled into the desktop program: the page's files, served
// by the app scheme, and the host script injected into the page. Both tables
// are generated from the web build (cmake/embed_assets.cmake).
#ifndef TARNWICK_DESKTOP_EMBEDDED_ASSETS_H_
#define TARNWICK_DESKTOP_EMBEDDED_ASSETS_H_

#include <string_view>

#include "shell/assets.h"

namespace tarnwick::desktop {

// The page: "/index.html", "/assets/index-B0SdwIdA.js",
// "/assets/index-DG5KHV7v.css" and the files they name (fonts).
shell::AssetTable page_assets();

// The host script's build: "/desktop-host.js".
shell::AssetTable host_assets();

// The host script's text.
std::string_view host_script();

}  // namespace tarnwick::desktop

#endif  // TARNWICK_DESKTOP_EMBEDDED_ASSETS_H_
