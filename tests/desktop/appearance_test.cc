// The window's own parts follow the page's appearance, under a display
// (Xvfb): the page switches its document element's data-theme between light
// and dark, and the GTK menu bar above it is drawn dark or light with it, as
// a pixel of the real window shows. The web view's own idea of the system's
// colour scheme stays as it was, or a page that follows the system would
// follow itself.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the window through idle callbacks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "page_driver.h"
#include "shell_gtk/glib_ptr.h"
#include "shell_gtk/shell_gtk.h"
#include "support/json.h"

namespace tarnwick {
namespace {

using support::Json;
using testing::eventually;
using testing::on_main;
using namespace std::chrono_literals;

constexpr std::string_view kPage = R"(<!doctype html><html data-theme="light"><head><meta charset="utf-8">
<style>html[data-theme=dark] body { background: #101116; color: #eee; }</style></head>
<body><p>Appearance</p></body></html>)";

shell::GtkShell* the_shell = nullptr;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

void find_menu_bar(GtkWidget* widget, gpointer found) {
  if (GTK_IS_MENU_BAR(widget)) *static_cast<GtkWidget**>(found) = widget;
}

// The grey level (0 black to 255 white) of the menu bar's empty end, or -1
// when there is none to read. Main thread.
int menu_bar_grey() {
  GtkWidget* bar = nullptr;
  gtk_container_forall(GTK_CONTAINER(the_shell->window()), find_menu_bar, &bar);
  if (bar == nullptr || !gtk_widget_get_mapped(bar)) return -1;
  GtkAllocation box;
  gtk_widget_get_allocation(bar, &box);
  shell::GPtr<GdkPixbuf> pixel(gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(the_shell->window())),
                                                          box.x + box.width - 8, box.y + box.height / 2, 1, 1));
  if (!pixel) return -1;
  const guchar* rgb = gdk_pixbuf_read_pixels(pixel.get());
  return (rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11) / 100;
}

struct Step {
  const char* theme;  // what the page sets
  bool dark;          // how the menu bar must look
};
const Step kSteps[] = {{"light", false}, {"dark", true}, {"light", false}, {"dark", true}};

struct Seen {
  int grey = -1;
  Json system_dark;  // the web view's prefers-color-scheme: dark, then
};

bool host = false;
Json system_dark_at_start;
std::vector<Seen> seen;

bool looks(int grey, bool dark) { return dark ? grey >= 0 && grey < 90 : grey > 180; }

void drive() {
  host = eventually([] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!host) return the_shell->quit(1);
  system_dark_at_start = js("return matchMedia('(prefers-color-scheme: dark)').matches");
  for (const Step& step : kSteps) {
    Seen s;
    js(std::string("document.documentElement.setAttribute('data-theme', '") + step.theme + "'); return null");
    eventually([&] { return looks(on_main<int>(menu_bar_grey), step.dark); }, 10s);
    s.grey = on_main<int>(menu_bar_grey);
    s.system_dark = js("return matchMedia('(prefers-color-scheme: dark)').matches");
    if (const char* shot = g_getenv("TARNWICK_APPEARANCE_SHOT")) {
      std::system((std::string("import -window root '") + shot + "-" + std::to_string(seen.size()) + ".png'").c_str());
    }
    seen.push_back(s);
  }
  the_shell->quit(0);
}

TEST(AppearanceTest, TheMenuBarFollowsThePagesAppearance) {
  shell::GtkShellOptions options = testing::fixture_page_options("Tarnwick appearance", kPage);
  options.appearance_attribute = "data-theme";
  shell::GtkShell shell(std::move(options));
  the_shell = &shell;
  const int status = testing::run_with_driver(shell, drive);
  the_shell = nullptr;

  ASSERT_TRUE(host) << "the page never loaded";
  ASSERT_EQ(seen.size(), std::size(kSteps));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(std::string("step ") + std::to_string(i) + ": " + kSteps[i].theme);
    EXPECT_TRUE(looks(seen[i].grey, kSteps[i].dark)) << "the menu bar's grey is " << seen[i].grey;
    EXPECT_EQ(seen[i].system_dark, system_dark_at_start);
  }
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) { return tarnwick::testing::run_tests_with_display(argc, argv); }
