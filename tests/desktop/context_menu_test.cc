// The web view's right-click and keyboard menus, under a display (Xvfb):
// clicks and keys typed through the X server (xdotool) into the real GTK
// window. A card's menu is the page's own (it takes the contextmenu event);
// a text field keeps the engine's editing items; anywhere else no menu
// shows, least of all the engine's Back / Forward / Stop / Reload.
//
// What the engine would show is read in the view's context-menu signal: an
// emission hook sees every menu the engine asks for, and a handler run after
// the shell's sees the items of the menus the shell let through (and then
// shows none, so that no open menu takes the next click).
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "page_driver.h"
#include "shell_gtk/shell_gtk.h"
#include "support/json.h"

namespace tarnwick {
namespace {

using support::Json;
using testing::eventually;
using testing::on_main;
using namespace std::chrono_literals;

constexpr char kTitle[] = "Tarnwick context menus";
// A card that opens the page's own menu, a text field, a link, a button, a
// focusable control and plain text; every contextmenu event is counted, the
// card's is taken.
constexpr std::string_view kPage = R"(<!doctype html><html><head><meta charset="utf-8"><style>
  body { margin: 0; font: 16px sans-serif; }
  #card, #field, #link, #button, #control, #plain { position: absolute; left: 40px; width: 300px; height: 40px; }
  #card { top: 20px; background: #dde; } #field { top: 90px; } #link { top: 160px; }
  #button { top: 230px; } #control { top: 300px; } #plain { top: 370px; }
</style></head><body>
<div id="card" tabindex="0">A card</div>
<input id="field" value="some words">
<a id="link" href="/other.html">A link</a>
<button id="button">A button</button>
<div id="control" tabindex="0" role="button">A control of the page's own</div>
<div id="plain">Plain text of the page</div>
<script>
  window.__menus = { events: 0, page: 0, targets: [] };
  addEventListener("contextmenu", (e) => { window.__menus.events += 1; window.__menus.targets.push(e.target.id || e.target.tagName); }, true);
  document.getElementById("card").addEventListener("contextmenu", (e) => {
    e.preventDefault();
    window.__menus.page += 1;
  });
</script></body></html>)";

shell::GtkShell* the_shell = nullptr;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

// The menus the engine asked for, in order: "cancelled" when the shell
// showed none, else the stock actions of the items left ("-" a separator).
std::mutex menus_mutex;
std::vector<std::string> menus;

std::string action_name(WebKitContextMenuAction action) {
  if (action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) return "-";
  GEnumClass* actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  GEnumValue* value = g_enum_get_value(actions, action);
  std::string name = value ? value->value_nick : std::to_string(action);
  g_type_class_unref(actions);
  return name;
}

void watch_menus(WebKitWebView* view) {
  g_signal_add_emission_hook(
      g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW), 0,
      [](GSignalInvocationHint*, guint, const GValue*, gpointer) -> gboolean {
        std::lock_guard lock(menus_mutex);
        menus.emplace_back("cancelled");
        return TRUE;
      },
      nullptr, nullptr);
  g_signal_connect_after(
      view, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
        std::string items;
        for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
          if (!items.empty()) items += ' ';
          items += action_name(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(node->data)));
        }
        std::lock_guard lock(menus_mutex);
        menus.back() = items;
        return TRUE;
      }),
      nullptr);
}

size_t menu_count() {
  std::lock_guard lock(menus_mutex);
  return menus.size();
}

int xdotool(const std::string& arguments) {
  return std::system((std::string("xdotool search --sync --onlyvisible --name '") + kTitle + "' " + arguments).c_str());
}

struct Case {
  const char* name;
  const char* element;  // its id in the page
  bool by_keyboard;     // Shift+F10 (or the Menu key) with the element focused, else a right click on it
  const char* key;
  bool page_menu;           // the page took the event for a menu of its own
  const char* engine_menu;  // what the engine's menu became; nullptr when it asked for none
};

const Case kCases[] = {
    {"right click on a card", "card", false, "", true, nullptr},
    {"Menu key on a focused card", "card", true, "Menu", true, nullptr},
    {"right click on plain text", "plain", false, "", false, "cancelled"},
    {"right click on a link", "link", false, "", false, "cancelled"},
    {"right click on a button", "button", false, "", false, "cancelled"},
    {"Shift+F10 on a focused button", "button", true, "shift+F10", false, "cancelled"},
    {"Shift+F10 on a focused control", "control", true, "shift+F10", false, "cancelled"},
    {"Menu key on a focused control", "control", true, "Menu", false, "cancelled"},
    {"right click in a text field", "field", false, "", false, "cut copy paste delete - select-all"},
    {"Shift+F10 in a focused text field", "field", true, "shift+F10", false, "cut copy paste delete - select-all"},
};

struct Seen {
  int xdotool = 0;
  Json page;  // {events, page} after the case
  std::string engine_menu;
};

bool host = false;
std::vector<Seen> seen;

void drive() {
  host = eventually([] { return js("return typeof window.__menus") == "object"; }, 30s);
  if (!host) return the_shell->quit(1);
  on_main<bool>([] {
    gtk_window_present(the_shell->window());
    gtk_widget_grab_focus(GTK_WIDGET(the_shell->web_view()));
    return true;
  });
  for (const Case& c : kCases) {
    Seen s;
    const size_t menus_before = menu_count();
    const Json events_before = js("return window.__menus.events");
    if (c.by_keyboard) {
      js(std::string("document.getElementById('") + c.element + "').focus(); return null");
      s.xdotool = xdotool(std::string("windowfocus --sync key ") + c.key);
    } else {
      const Json box =
          js(std::string("const r = document.getElementById('") + c.element +
             "').getBoundingClientRect(); return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)]");
      // The view sits below the window's menu bar.
      const auto [dx, dy] = on_main<std::pair<int, int>>([] {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(GTK_WIDGET(the_shell->web_view()), GTK_WIDGET(the_shell->window()), 0, 0, &x,
                                         &y);
        return std::pair{x, y};
      });
      s.xdotool = xdotool("windowfocus --sync mousemove --window %1 " + std::to_string(box[0].get<int>() + dx) + " " +
                          std::to_string(box[1].get<int>() + dy) + " click 3");
    }
    // The page sees the event first; a menu the engine asks for comes after.
    eventually([&] { return js("return window.__menus.events") != events_before; }, 10s);
    if (c.engine_menu != nullptr) eventually([&] { return menu_count() > menus_before; }, 10s);
    s.page = js("return window.__menus");
    {
      std::lock_guard lock(menus_mutex);
      s.engine_menu = menus.size() > menus_before ? menus.back() : "";
    }
    seen.push_back(s);
  }
  the_shell->quit(0);
}

TEST(ContextMenuTest, OnlyTextFieldsKeepTheEnginesMenuAndOnlyItsEditingItems) {
  shell::GtkShellOptions options = testing::fixture_page_options(kTitle, kPage);
  shell::GtkShell shell(std::move(options));
  the_shell = &shell;
  const int status = testing::run_with_driver(shell, [] {
    // On the view before the first click.
    on_main<bool>([] {
      watch_menus(the_shell->web_view());
      return true;
    });
    drive();
  });
  the_shell = nullptr;

  ASSERT_TRUE(host) << "the page never loaded";
  ASSERT_EQ(seen.size(), std::size(kCases));
  int page_menus = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seen[i].xdotool, 0) << "xdotool could not reach the window";
    if (c.page_menu) ++page_menus;
    EXPECT_EQ(seen[i].page["page"], page_menus) << "the page's events went to " << seen[i].page["targets"].dump();
    EXPECT_EQ(seen[i].engine_menu, c.engine_menu ? c.engine_menu : "");
  }
  // No menu the engine asked for went unnoticed (one for a card would show
  // up here, after the last case).
  size_t engine_menus = 0;
  for (const Case& c : kCases) engine_menus += c.engine_menu != nullptr;
  EXPECT_EQ(menu_count(), engine_menus);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) { return tarnwick::testing::run_tests_with_display(argc, argv); }
