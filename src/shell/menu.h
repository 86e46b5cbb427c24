// The application menu as plain data, which the platform side turns into
// its own menu. An item's id comes back to the menu-event handler when the
// item is chosen; accelerators use GTK's syntax ("<Primary>q"). A separator
// splits a submenu into groups (in GMenu, a section boundary).
//
// The shell starts with default_menu(): the application submenu holding
// Quit, and an empty "View" submenu that the program fills in.
#ifndef TARNWICK_SHELL_MENU_H_
#define TARNWICK_SHELL_MENU_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::shell {

struct MenuItem {
  std::string id;
  std::string label;
  std::string accelerator;  // may be empty
  bool enabled = true;
  bool separator = false;  // then nothing else of the item counts

  static MenuItem separator_item() { return MenuItem{.separator = true}; }
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
  friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct Menu {
  std::vector<Submenu> submenus;
  friend bool operator==(const Menu&, const Menu&) = default;
};

// The item the shell itself answers by quitting.
inline constexpr std::string_view kQuitItem = "quit";
inline constexpr std::string_view kViewSubmenu = "View";

Menu default_menu(std::string_view product_name);

// The submenu titled `title`, or nullptr.
Submenu* find_submenu(Menu& menu, std::string_view title);

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_MENU_H_
