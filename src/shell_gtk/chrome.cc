// The window's own parts around the page: the application menu and its
// chords, the filter of the web engine's context menu, and the dark style
// of the menu bar and its menus while the page shows its dark appearance.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell_gtk/glib_ptr.h"
#include "shell_gtk/shell_gtk.h"
#include "shell_gtk/shell_gtk_impl.h"

namespace tarnwick::shell {
namespace {

// The name of the window's action that every menu item activates, with the
// item's id as its target.
constexpr char kMenuAction[] = "menu-item";

// The name of the script message channel the page's appearance comes by.
constexpr char kAppearanceChannel[] = "tarnwickAppearance";

// Tells the shell the appearance the page shows, at once and at each change
// of the attribute __TARNWICK_APPEARANCE_ATTRIBUTE__ (the page may set it
// before or after this runs, once the document is parsed).
constexpr char kAppearanceScript[] = R"((() => {
  const root = document.documentElement;
  const channel = window.webkit.messageHandlers.tarnwickAppearance;
  let told;
  const tell = () => {
    const appearance = root.getAttribute("__TARNWICK_APPEARANCE_ATTRIBUTE__") === "dark" ? "dark" : "light";
    if (appearance === told) return;
    told = appearance;
    channel.postMessage(appearance);
  };
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ["__TARNWICK_APPEARANCE_ATTRIBUTE__"] });
  tell();
})();)";

// The window's own parts in the page's dark appearance: its surface, raised
// surface, hover, hairline, ink and second ink.
constexpr char kDarkChrome[] = R"(
menubar { background-color: #16171e; color: #e9eaf2; box-shadow: inset 0 -1px #262935; }
menubar > menuitem { color: #e9eaf2; }
menubar > menuitem:hover { background-color: #262935; color: #e9eaf2; box-shadow: none; }
menu, .menu, .context-menu { background-color: #1c1e27; color: #e9eaf2; border: 1px solid #262935; }
menu menuitem { color: #e9eaf2; }
menu menuitem:hover { background-color: #262935; color: #e9eaf2; }
menu menuitem:disabled, menu menuitem accelerator { color: #a6aabc; }
menu separator { background-color: #262935; }
)";

// One group of a submenu's items, up to the next separator.
GPtr<GMenu> menu_section(std::span<const MenuItem> items) {
  GPtr<GMenu> section(g_menu_new());
  for (const MenuItem& item : items) {
    GPtr<GMenuItem> entry(g_menu_item_new(item.label.c_str(), nullptr));
    // An item without its action is shown but cannot be chosen.
    if (item.enabled) {
      g_menu_item_set_action_and_target_value(entry.get(), (std::string("app.") + kMenuAction).c_str(),
                                              g_variant_new_string(item.id.c_str()));
    }
    // Shows the chord beside the item; the chord itself is bound on the
    // application (install_menu).
    if (!item.accelerator.empty()) g_menu_item_set_attribute(entry.get(), "accel", "s", item.accelerator.c_str());
    g_menu_append_item(section.get(), entry.get());
  }
  return section;
}

// Of the web engine's own context menu only the editing items of a text
// field stay: a desktop program offers no browser navigation (Back, Forward,
// Stop, Reload, links, images), and nothing one click away may throw away
// what the person typed. Cards and rows show the page's own menu, which the
// page opens from the contextmenu event and so never reaches the engine.
bool kept_in_text_field(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

// Leaves in `menu` the items a text field keeps, with a separator only
// between two groups that both kept something; says whether any is left.
bool keep_editing_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> gone;
  bool kept_before = false;                  // an item kept since the start or the last separator kept
  WebKitContextMenuItem* pending = nullptr;  // a separator waiting for a kept item after it
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!kept_before || pending != nullptr) {
        gone.push_back(item);
      } else {
        pending = item;
      }
      continue;
    }
    if (kept_in_text_field(webkit_context_menu_item_get_stock_action(item))) {
      kept_before = true;
      pending = nullptr;
    } else {
      gone.push_back(item);
    }
  }
  if (pending != nullptr) gone.push_back(pending);
  for (WebKitContextMenuItem* item : gone) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) > 0;
}

}  // namespace

std::string menu_item_action(std::string_view item) {
  GCharPtr detailed(g_action_print_detailed_name((std::string("app.") + kMenuAction).c_str(),
                                                 g_variant_new_string(std::string(item).c_str())));
  return detailed.get();
}

GPtr<GMenu> menu_model_of(const Menu& menu) {
  GPtr<GMenu> bar(g_menu_new());
  for (const Submenu& submenu : menu.submenus) {
    std::vector<std::span<const MenuItem>> groups;
    size_t start = 0;
    for (size_t i = 0; i <= submenu.items.size(); ++i) {
      if (i < submenu.items.size() && !submenu.items[i].separator) continue;
      if (i > start) groups.emplace_back(submenu.items.data() + start, i - start);
      start = i + 1;
    }
    GPtr<GMenu> items;
    if (groups.size() == 1) {
      items = menu_section(groups.front());
    } else {
      // Separated groups are the submenu's sections.
      items.reset(g_menu_new());
      for (std::span<const MenuItem> group : groups) {
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(menu_section(group).get()));
      }
    }
    g_menu_append_submenu(bar.get(), submenu.title.c_str(), G_MENU_MODEL(items.get()));
  }
  return bar;
}

Status GtkShell::Impl::install_menu(const Menu& menu) {
  if (application_ == nullptr) return AppError::internal("This application has no menu");
  GPtr<GMenu> bar = menu_model_of(menu);
  gtk_application_set_menubar(application_, G_MENU_MODEL(bar.get()));
  // The chords of the menu in place go with it; then the new menu's own.
  const char* none[] = {nullptr};
  for (const std::string& action : menu_accels_)
    gtk_application_set_accels_for_action(application_, action.c_str(), none);
  menu_accels_.clear();
  for (const Submenu& submenu : menu.submenus) {
    for (const MenuItem& item : submenu.items) {
      if (item.separator || item.accelerator.empty()) continue;
      std::string detailed = menu_item_action(item.id);
      const char* accels[] = {item.accelerator.c_str(), nullptr};
      gtk_application_set_accels_for_action(application_, detailed.c_str(), accels);
      menu_accels_.push_back(std::move(detailed));
    }
  }
  return {};
}

void GtkShell::Impl::add_menu_action(GtkApplication* app) {
  // The menu's one action: the item's id comes as its target.
  menu_action_.reset(g_simple_action_new(kMenuAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(menu_action_.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     std::string item = g_variant_get_string(target, nullptr);
                     if (item == kQuitItem) return impl->begin_quit(0);
                     if (impl->options_.on_menu_event && !impl->quitting_)
                       impl->options_.on_menu_event(*impl->core_, item);
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(menu_action_.get()));
}

void GtkShell::Impl::watch_appearance(const char* const* allow_list) {
  if (options_.appearance_attribute.empty()) return;
  webkit_user_content_manager_register_script_message_handler(content_.get(), kAppearanceChannel);
  g_signal_connect(content_.get(), (std::string("script-message-received::") + kAppearanceChannel).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
                     GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(message)));
                     static_cast<Impl*>(self)->follow_appearance(text && std::string_view(text.get()) == "dark");
                   }),
                   this);
  std::string watch = replaced(kAppearanceScript, "__TARNWICK_APPEARANCE_ATTRIBUTE__", options_.appearance_attribute);
  UserScriptPtr appearance_script(webkit_user_script_new(watch.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow_list,
                                                         nullptr));
  webkit_user_content_manager_add_script(content_.get(), appearance_script.get());
}

void GtkShell::Impl::follow_appearance(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  // In light the window keeps the system's look; in dark its parts take the
  // page's dark surfaces. Not by the prefer-dark setting: the web view reads
  // that as the system's colour scheme, and a page that follows the system
  // would then follow itself and stay dark.
  if (!appearance_) {
    appearance_.reset(gtk_css_provider_new());
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(appearance_.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(appearance_.get(), dark ? kDarkChrome : "", -1, nullptr);
}

void GtkShell::Impl::filter_context_menu() {
  // Returning TRUE shows no menu at all.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer) -> gboolean {
                     if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
                     return !keep_editing_items(menu);
                   }),
                   nullptr);
}

}  // namespace tarnwick::shell
