// The menu bar GTK is given for the application menu with the zoom items;
// GMenu needs no display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/menu.h"
#include "shell_gtk/shell_gtk.h"
#include "zoom/zoom_menu.h"

namespace tarnwick::shell {
namespace {

// One menu item as read back from the model; an attribute the item lacks is an empty string here.
struct Entry {
  std::string label;
  std::string action;  // empty: none, the item cannot be chosen
  std::string target;
  std::string accel;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// GoogleTest picks this up to print entries readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.label << ", " << e.action << ", " << e.target << ", " << e.accel << "}";
}

// The "s" format hands out a newly allocated string, which GCharPtr frees once the returned
// std::string has copied it. A missing attribute, or one that is not a string, gives an empty
// string.
std::string string_attribute(GMenuModel* model, int index, const char* name) {
  gchar* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return "";
  return GCharPtr(value).get();
}

std::vector<Entry> entries_of(GMenuModel* section) {
  std::vector<Entry> out;
  for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
    Entry entry{string_attribute(section, i, G_MENU_ATTRIBUTE_LABEL),
                string_attribute(section, i, G_MENU_ATTRIBUTE_ACTION),
                string_attribute(section, i, G_MENU_ATTRIBUTE_TARGET), string_attribute(section, i, "accel")};
    out.push_back(entry);
  }
  return out;
}

// GLib returns the linked model with a reference for the caller, which GPtr takes over without
// adding one; null when the item has no such link.
GPtr<GMenuModel> link_of(GMenuModel* model, int index, const char* link) {
  return GPtr<GMenuModel>(g_menu_model_get_item_link(model, index, link));
}

TEST(MenuModelTest, TheViewMenuOpensWithTheZoomItemsAsASectionOfTheirOwn) {
  Menu menu = zoom::with_zoom_items(default_menu("Tarnwick"));
  // Disabled, so menu_section leaves out both action and target; the empty accelerator leaves out
  // accel too.
  find_submenu(menu, "View")->items.push_back({"toggle", "Toggle", "", false});
  GPtr<GMenu> bar = menu_model_of(menu);
  GMenuModel* model = G_MENU_MODEL(bar.get());
  ASSERT_EQ(g_menu_model_get_n_items(model), 2);
  EXPECT_EQ(string_attribute(model, 0, G_MENU_ATTRIBUTE_LABEL), "Tarnwick");
  EXPECT_EQ(string_attribute(model, 1, G_MENU_ATTRIBUTE_LABEL), "View");

  GPtr<GMenuModel> app_menu = link_of(model, 0, G_MENU_LINK_SUBMENU);
  // The one group of this submenu sits directly in it, with no section in between, so its items
  // can be read at once.
  EXPECT_EQ(entries_of(app_menu.get()), (std::vector<Entry>{{"Quit Tarnwick", "app.menu-item", "quit", "<Primary>q"}}));

  GPtr<GMenuModel> view = link_of(model, 1, G_MENU_LINK_SUBMENU);
  ASSERT_EQ(g_menu_model_get_n_items(view.get()), 2);  // two sections: the separator
  GPtr<GMenuModel> zoom_section = link_of(view.get(), 0, G_MENU_LINK_SECTION);
  GPtr<GMenuModel> own_section = link_of(view.get(), 1, G_MENU_LINK_SECTION);
  EXPECT_EQ(entries_of(zoom_section.get()), (std::vector<Entry>{
                                                {"Actual Size", "app.menu-item", "zoom-actual-size", "<Primary>0"},
                                                {"Zoom In", "app.menu-item", "zoom-in", "<Primary>equal"},
                                                {"Zoom Out", "app.menu-item", "zoom-out", "<Primary>minus"},
                                            }));
  // A disabled item has no action to activate.
  EXPECT_EQ(entries_of(own_section.get()), (std::vector<Entry>{{"Toggle", "", "", ""}}));
  // The detailed name joins action and string target with two colons; install_menu binds each
  // chord to this form.
  EXPECT_EQ(menu_item_action("zoom-in"), "app.menu-item::zoom-in");
}

TEST(MenuModelTest, AViewMenuWithoutSeparatorsHasNoSections) {
  GPtr<GMenu> bar = menu_model_of(default_menu("Tarnwick"));
  GPtr<GMenuModel> view = link_of(G_MENU_MODEL(bar.get()), 1, G_MENU_LINK_SUBMENU);
  // A submenu without items yields no groups, so menu_model_of appends no section but still links
  // an empty model, and view is not null.
  EXPECT_EQ(g_menu_model_get_n_items(view.get()), 0);
}

}  // namespace
}  // namespace tarnwick::shell
