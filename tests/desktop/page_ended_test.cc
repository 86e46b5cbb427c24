// The page's web process ending under the real window (a crash, as the
// software GL driver of a machine without a GPU can cause), under a display
// (Xvfb): the program's own shell, page and command layer on a seeded
// project. The web process is ended by signal, as a crash ends it; the page
// must come back at once, answer calls, show the project again and tell the
// person that what they typed since it last answered was not saved. Twice:
// the second end is met like the first.
//
// The application owns the main thread; the test runs on a thread of its
// own and reaches the web view through idle callbacks.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/run.h"
#include "page_driver.h"
#include "support/json.h"

namespace tarnwick {
namespace {

using support::Json;
using testing::eventually;
using namespace std::chrono_literals;

std::filesystem::path project_folder;
constexpr char kTitle[] = "Still here after the page ended";

// Runs the command line tool in the project folder on the desktop's registry;
// gives whether it succeeded.
bool run_tool(const std::vector<std::string>& words) {
  const std::filesystem::path data = std::filesystem::path(g_getenv("XDG_DATA_HOME")) / "io.tarnwick.desktop";
  return testing::run_cli(TARNWICK_CLI_BINARY, project_folder, data, words).starts_with("exit 0");
}

// The web processes this program started: its children WebKit names so.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: comm may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    const size_t open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent == getpid() && state != 'Z' && comm.starts_with("WebKitWebProces")) found.push_back(std::stoi(name));
  }
  return found;
}

shell::GtkShell* the_shell = nullptr;

Json js(const std::string& body) { return testing::run_in_page(*the_shell, body); }

// What the page shows and whether it answers: the seeded ticket's row, the
// toast, its own address, and a call to the program.
constexpr char kShown[] = R"js(
  const host = window.__TARNWICK_HOST__;
  if (typeof host !== "object") return { host: false };
  const answer = await host.invoke("list_projects", "{}");
  const toast = document.querySelector(".toast");
  return {
    host: true,
    called: answer.status,
    row: [...document.querySelectorAll("[data-ticket-key] strong")].some((s) => s.textContent === __TITLE__),
    toast: toast === null ? null : { text: toast.querySelector(".toast-message").textContent,
                                     danger: toast.classList.contains("is-danger") },
    address: location.href,
  };
)js";

std::string shown_script() {
  std::string script = kShown;
  script.replace(script.find("__TITLE__"), 9, support::dump_json(Json(kTitle)));
  return script;
}

struct Round {
  std::vector<pid_t> before;  // the web processes before the signal
  bool came_back = false;
  Json shown;  // what the page showed once it came back
  std::vector<pid_t> after;
};

struct Outcome {
  Json first;  // what the page showed before anything ended
  std::vector<Round> rounds;
} outcome;

bool page_shows_project(const Json& shown) { return shown.is_object() && shown.value("row", false); }

void drive() {
  const bool ready = eventually(
      [] {
        outcome.first = js(shown_script());
        return page_shows_project(outcome.first);
      },
      30s);
  if (!ready) return the_shell->quit(1);

  for (int round = 0; round < 2; ++round) {
    Round& r = outcome.rounds.emplace_back();
    r.before = web_processes();
    if (r.before.size() != 1) return the_shell->quit(1);
    kill(r.before.front(), SIGKILL);
    r.came_back = eventually(
        [&] {
          r.shown = js(shown_script());
          return page_shows_project(r.shown) && r.shown["toast"].is_object();
        },
        30s);
    r.after = web_processes();
    if (!r.came_back) return the_shell->quit(1);
    // Dismissed, as the person would, before the next end.
    js("document.querySelector('.toast-dismiss')?.click();");
  }
  the_shell->quit(0);
}

TEST(PageEndedTest, ThePageComesBackAnswersAndSaysWhatWasLost) {
  ASSERT_TRUE(run_tool({"project", "init", "--name", "Page ends", "--key", "END"}));
  ASSERT_TRUE(run_tool({"ticket", "create", "--title", kTitle}));

  shell::GtkShellOptions options = desktop::shell_options();
  options.opener = std::make_shared<testing::NoOpener>();
  shell::GtkShell shell(std::move(options));
  const int status = testing::run_driven(shell, the_shell, drive);
  EXPECT_EQ(status, 0);

  ASSERT_TRUE(page_shows_project(outcome.first)) << outcome.first.dump();
  // An ordinary start says nothing of an end.
  EXPECT_TRUE(outcome.first["toast"].is_null()) << outcome.first.dump();
  ASSERT_EQ(outcome.rounds.size(), 2u);
  for (size_t i = 0; i < outcome.rounds.size(); ++i) {
    const Round& round = outcome.rounds[i];
    SCOPED_TRACE("end " + std::to_string(i + 1));
    ASSERT_EQ(round.before.size(), 1u) << "the page's web process was not found";
    ASSERT_TRUE(round.came_back) << "the page did not come back with its notice: " << round.shown.dump();
    EXPECT_EQ(round.shown["called"], 200) << round.shown.dump();
    EXPECT_EQ(round.shown["toast"]["text"],
              "The window’s page stopped unexpectedly and was loaded again. What you typed or changed since it last "
              "answered was not saved: check your last edits.");
    EXPECT_EQ(round.shown["toast"]["danger"], true);
    // The word is out of the address again, so no later load repeats it.
    EXPECT_EQ(round.shown["address"], "tarnwick-app://localhost/index.html") << round.shown.dump();
    ASSERT_EQ(round.after.size(), 1u);
    EXPECT_NE(round.after.front(), round.before.front()) << "the page runs in the process that ended";
  }
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) { return tarnwick::testing::run_project_tests(argc, argv, tarnwick::project_folder); }
