#include "page_driver.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <thread>

namespace tarnwick::testing {

using support::Json;
using namespace std::chrono_literals;

bool ready_application_below(const std::filesystem::path& top) {
  g_setenv("XDG_DATA_HOME", (top / "data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (top / "config").c_str(), TRUE);
  g_unsetenv("TARNWICK_EXIT_AFTER_FIRST_PROBE");
  if (gtk_init_check(nullptr, nullptr)) return true;
  std::fprintf(stderr, "no display: run under xvfb-run\n");
  return false;
}

int run_driven(shell::GtkShell& shell, shell::GtkShell*& current, void (*drive)()) {
  current = &shell;
  std::thread driver(drive);
  const int status = shell.run_application();
  driver.join();
  current = nullptr;
  return status;
}

Json run_in_page(shell::GtkShell& shell, const std::string& body) {
  auto answer = std::make_shared<std::promise<Json>>();
  std::future<Json> value = answer->get_future();
  on_main<bool>([&shell, &body, answer] {
    webkit_web_view_call_async_javascript_function(
        shell.web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<std::shared_ptr<std::promise<Json>>*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) {
            (*answer)->set_value(std::string("exception: ") + (error ? error->message : "?"));
            if (error) g_error_free(error);
          } else {
            gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            (*answer)->set_value(support::parse_json(json ? json : "null").value_or(Json("unparsable")));
            g_free(json);
            g_object_unref(value);
          }
          delete answer;
        },
        new std::shared_ptr<std::promise<Json>>(answer));
    return true;
  });
  if (value.wait_for(30s) != std::future_status::ready) return "timed out";
  return value.get();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace tarnwick::testing
