/*
 * Builds the starting menu, with a quit item under the product's name and a view submenu that
 * starts empty, and finds a submenu by its exact title.
 */
#include "shell/menu.h"

#include <algorithm>

namespace tarnwick::shell {

Menu default_menu(std::string_view product_name) {
  Menu menu;
  // Ctrl+Q: a chord the page leaves alone.
  menu.submenus.push_back(
      Submenu{std::string(product_name),
              {MenuItem{std::string(kQuitItem), "Quit " + std::string(product_name), "<Primary>q"}}});
  menu.submenus.push_back(Submenu{std::string(kViewSubmenu), {}});
  return menu;
}

Submenu* find_submenu(Menu& menu, std::string_view title) {
  auto found = std::find_if(menu.submenus.begin(), menu.submenus.end(),
                            [&](const Submenu& submenu) { return submenu.title == title; });
  // Points into the menu itself, so changes made through it change the menu, and it must not be
  // used after the menu is gone.
  return found == menu.submenus.end() ? nullptr : &*found;
}

}  // namespace tarnwick::shell
