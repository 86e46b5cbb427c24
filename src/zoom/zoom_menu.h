// The zoom items of the application menu and what choosing one does.
//
// The items never change the level themselves: they tell the page, through
// the event tarnwick://zoom, which step the user asked for, and the page
// asks for it with zoom_app like its own keys do. So menu, keyboard and page
// take one path, and one key press is one step: the window's accelerators
// take the three chords before the focused web view sees them.
//
// Main thread: menu_with_zoom is called once by the setup hook;
// on_menu_event by the shell's menu listener.
#ifndef TARNWICK_ZOOM_ZOOM_MENU_H_
#define TARNWICK_ZOOM_ZOOM_MENU_H_

#include <optional>
#include <string_view>

#include "core/error/result.h"
#include "shell/application.h"
#include "shell/menu.h"
#include "zoom/zoom.h"

namespace tarnwick::zoom {

inline constexpr char kZoomEvent[] = "tarnwick://zoom";
inline constexpr std::string_view kActualSizeItem = "zoom-actual-size";
inline constexpr std::string_view kZoomInItem = "zoom-in";
inline constexpr std::string_view kZoomOutItem = "zoom-out";

// `menu` with "Actual Size", "Zoom In", "Zoom Out" and a separator before
// the own items of its first top-level submenu titled exactly "View"; no
// such submenu: `menu` as it was.
shell::Menu with_zoom_items(shell::Menu menu);

// The shell's default menu with the zoom items, or the shell's error.
Result<shell::Menu> menu_with_zoom(shell::Application& app);

// The intent of a zoom item's id; none for any other item.
std::optional<ZoomIntent> intent_of_item(std::string_view item);

// A zoom item emits tarnwick://zoom with its intent as a JSON string to
// every web view; other items, and an emit that fails, are ignored.
void on_menu_event(shell::Application& app, std::string_view item);

}  // namespace tarnwick::zoom

#endif  // TARNWICK_ZOOM_ZOOM_MENU_H_
