/*
 * Compares whole menus before and after the zoom items are added, and uses a recording application
 * to see which events a chosen item emits.
 */
#include "zoom/zoom_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "testing/matchers.h"
#include "testing/recording_application.h"

namespace tarnwick::zoom {
namespace {

using shell::Menu;
using shell::MenuItem;
using shell::Submenu;
using testing::HasMessage;
using testing::RecordingApplication;

// The ids are spelled out rather than taken from the header's constants, so a changed constant
// shows up as a failure.
const std::vector<MenuItem> kZoomItems = {
    {"zoom-actual-size", "Actual Size", "<Primary>0", true},
    {"zoom-in", "Zoom In", "<Primary>equal", true},
    {"zoom-out", "Zoom Out", "<Primary>minus", true},
    MenuItem::separator_item(),
};

TEST(ZoomMenuTest, TheZoomItemsComeFirstInTheFirstViewMenu) {
  const MenuItem own{"toggle", "Toggle", ""};
  const Menu menu{{
      {"Tarnwick", {{"quit", "Quit Tarnwick", "<Primary>q"}}},
      {"view", {}},  // the title must match exactly
      {"View", {own}},
      {"View", {own}},
  }};
  // Only index 2, the first exact "View", changes. The lower-case "view" before it and the second
  // "View" after it must come back as they were.
  Menu expected = menu;
  expected.submenus[2].items = kZoomItems;
  expected.submenus[2].items.push_back(own);
  EXPECT_EQ(with_zoom_items(menu), expected);
}

TEST(ZoomMenuTest, AMenuWithoutViewStaysAsItWas) {
  const Menu menu{{{"Tarnwick", {{"quit", "Quit Tarnwick", "<Primary>q"}}}, {"Window", {}}}};
  EXPECT_EQ(with_zoom_items(menu), menu);
  EXPECT_EQ(with_zoom_items(Menu{}), Menu{});
}

TEST(ZoomMenuTest, TheShellsDefaultMenuGetsTheItemsAndItsErrorIsPassedOn) {
  RecordingApplication app;
  Result<Menu> menu = menu_with_zoom(app);
  ASSERT_TRUE(menu.ok());
  Menu expected = shell::default_menu("Tarnwick");
  // The items are assigned, not inserted in front, so this also expects the default View submenu
  // to have no items of its own.
  shell::find_submenu(expected, "View")->items = kZoomItems;
  EXPECT_EQ(*menu, expected);

  // Overrides the default menu with an error, to show that its message reaches the caller
  // unchanged.
  class NoMenu final : public RecordingApplication {
    Result<Menu> default_menu() override { return AppError::internal("no menu here"); }
  } none;
  EXPECT_THAT(menu_with_zoom(none), HasMessage("no menu here"));
}

TEST(ZoomMenuTest, ChoosingAZoomItemOnlyTellsThePage) {
  RecordingApplication app;
  // The last three ids match no zoom item: one belongs to another item, one is only a prefix and
  // one differs in case. Six choices therefore give three events.
  for (const char* item : {"zoom-in", "zoom-out", "zoom-actual-size", "quit", "zoom", "Zoom-In"}) {
    on_menu_event(app, item);
  }
  using Emitted = RecordingApplication::Emitted;
  EXPECT_EQ(app.emitted(),
            (std::vector<Emitted>{
                {"tarnwick://zoom", "\"in\""}, {"tarnwick://zoom", "\"out\""}, {"tarnwick://zoom", "\"reset\""}}));
}

}  // namespace
}  // namespace tarnwick::zoom
