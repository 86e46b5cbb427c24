/*
 * Puts the zoom items into the View submenu and turns a chosen item's id back into an intent,
 * which goes to the page as an event. The ids placed in the menu are the same constants that the
 * lookup compares, so the two stay in step.
 */
#include "zoom/zoom_menu.h"

#include <string>
#include <utility>

#include "support/json.h"

namespace tarnwick::zoom {

shell::Menu with_zoom_items(shell::Menu menu) {
  for (shell::Submenu& submenu : menu.submenus) {
    if (submenu.title != shell::kViewSubmenu) continue;
    const shell::MenuItem zoom_items[] = {
        {std::string(kActualSizeItem), "Actual Size", "<Primary>0"},
        {std::string(kZoomInItem), "Zoom In", "<Primary>equal"},
        {std::string(kZoomOutItem), "Zoom Out", "<Primary>minus"},
        shell::MenuItem::separator_item(),
    };
    submenu.items.insert(submenu.items.begin(), std::begin(zoom_items), std::end(zoom_items));
    // Stopping here leaves any later submenu with the same title unchanged.
    break;
  }
  return menu;
}

Result<shell::Menu> menu_with_zoom(shell::Application& app) {
  TW_ASSIGN_OR_RETURN(shell::Menu menu, app.default_menu());
  return with_zoom_items(std::move(menu));
}

std::optional<ZoomIntent> intent_of_item(std::string_view item) {
  if (item == kZoomInItem) return ZoomIntent::kIn;
  if (item == kZoomOutItem) return ZoomIntent::kOut;
  if (item == kActualSizeItem) return ZoomIntent::kReset;
  return std::nullopt;
}

void on_menu_event(shell::Application& app, std::string_view item) {
  const std::optional<ZoomIntent> intent = intent_of_item(item);
  if (!intent) return;
  // The payload is JSON text, so the word keeps its quotes: kIn is sent as "in" with the quotation
  // marks included.
  app.emit(kZoomEvent, support::dump_json(support::Json(std::string(to_string(*intent)))));
}

}  // namespace tarnwick::zoom
