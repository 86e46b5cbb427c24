// The native file and folder choosers, under a display (Xvfb): the page asks
// for one through the shell's dialog built-in, as Create project, Locate
// folder… and Attach do, and the chooser must open in a folder, never on
// the recent files, where a typed path only completes and Select stays off.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the window and the chooser through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "page_driver.h"
#include "shell_gtk/glib_ptr.h"
#include "shell_gtk/shell_gtk.h"
#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick {
namespace {

using support::Json;
using testing::eventually;
using testing::on_main;
using namespace std::chrono_literals;

constexpr std::string_view kPage = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<p>Choosers</p></body></html>)";

std::filesystem::path root;  // HOME is root/home

shell::GtkShell* the_shell = nullptr;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

// The chooser the shell shows, once it is on screen.
GtkFileChooser* shown_chooser() {
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* node = windows; node != nullptr; node = node->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(node->data) && gtk_widget_get_mapped(GTK_WIDGET(node->data))) {
      found = GTK_FILE_CHOOSER(node->data);
    }
  }
  g_list_free(windows);
  return found;
}

struct Case {
  const char* name;
  const char* options;  // the page's dialog options, as JSON, with ROOT for the test's folder
  std::string opens;    // relative to the test's folder
};

const Case kCases[] = {
    {"attach: files", R"({"title":"Attach files","multiple":true})", "home"},
    {"create project: a folder", R"({"title":"Create a Tarnwick project","directory":true,"multiple":false})", "home"},
    {"locate folder: beside a moved project",
     R"({"title":"Locate the Tarnwick project folder","directory":true,"multiple":false,"defaultPath":"ROOT/work"})",
     "work"},
    {"locate folder: the folder that held it is gone too",
     R"({"title":"Locate the Tarnwick project folder","directory":true,"multiple":false,"defaultPath":"ROOT/work/gone"})",
     "work"},
};

struct Seen {
  bool shown = false;
  std::string folder;  // what the chooser shows; empty when it shows no folder
  Json answer;
};

bool host = false;
std::vector<Seen> seen;

std::string with_root(std::string text) {
  const std::string placeholder = "ROOT";
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), root.string());
  }
  return text;
}

void drive() {
  host = eventually([] { return js("return typeof window.__TARNWICK_HOST__") == "object"; }, 30s);
  if (!host) return the_shell->quit(1);
  for (const Case& c : kCases) {
    Seen s;
    js("window.__chosen = window.__TARNWICK_HOST__.invoke('plugin:dialog|open', JSON.stringify({ options: " +
       with_root(c.options) + " })); return null");
    s.shown = eventually([] { return on_main<bool>([] { return shown_chooser() != nullptr; }); }, 20s);
    s.folder = on_main<std::string>([] {
      GtkFileChooser* chooser = shown_chooser();
      shell::GCharPtr folder(chooser ? gtk_file_chooser_get_current_folder(chooser) : nullptr);
      return std::string(folder ? folder.get() : "");
    });
    if (const char* shot = g_getenv("TARNWICK_CHOOSER_SHOT")) {
      std::system((std::string("import -window root '") + shot + "-" + std::to_string(seen.size()) + ".png'").c_str());
    }
    on_main<bool>([] {
      if (GtkFileChooser* chooser = shown_chooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      return true;
    });
    s.answer = js("const answer = await window.__chosen; return { status: answer.status, body: answer.body }");
    seen.push_back(s);
  }
  the_shell->quit(0);
}

TEST(FileChooserTest, OpensInTheHomeFolderOrBesideTheFolderBeingLocated) {
  shell::GtkShell shell(testing::fixture_page_options("Tarnwick choosers", kPage));
  the_shell = &shell;
  const int status = testing::run_with_driver(shell, drive);
  the_shell = nullptr;

  ASSERT_TRUE(host) << "the page never loaded";
  ASSERT_EQ(seen.size(), std::size(kCases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    ASSERT_TRUE(seen[i].shown) << "no chooser came";
    EXPECT_EQ(seen[i].folder, (root / kCases[i].opens).string());
    EXPECT_EQ(seen[i].answer, Json::parse(R"({"status":200,"body":"null"})"));
  }
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A home of the test's own, with a file the chooser could list as recent.
  tarnwick::testing::TempDir dir;
  tarnwick::root = std::filesystem::canonical(dir.path());
  std::filesystem::create_directories(tarnwick::root / "home");
  std::filesystem::create_directories(tarnwick::root / "work");
  g_setenv("HOME", (tarnwick::root / "home").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (tarnwick::root / "home" / ".local" / "share").c_str(), TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
