// What the commands ask of the world outside the workspace: the operating
// system's hand-offs, the environment, the clocks of the start-up
// diagnostic, standard output, and the addresses set at build time.
//
// The desktop's setup registers the real ones with its build's addresses. A
// test host registers its own SystemServices as shared state first, which
// then take their place.
#ifndef TARNWICK_LIB_SYSTEM_SERVICES_H_
#define TARNWICK_LIB_SYSTEM_SERVICES_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "handoff/handoff.h"
#include "lib/process_started.h"
#include "platform/data_folder.h"
#include "shell/application.h"

namespace tarnwick::lib {

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct SystemServices {
  // Must stay alive as long as the services.
  handoff::Handoff* handoff = nullptr;
  platform::EnvironmentLookup environment;
  std::function<MonotonicInstant()> monotonic_now;
  // When the process started; nothing when start-up did not record it.
  std::function<std::optional<MonotonicInstant>()> process_started;
  // Writes one line and a line feed to standard output and flushes it; a
  // line that cannot be written is dropped.
  std::function<void(std::string_view line)> print_line;
  // The pages of this build (the setup's settings).
  std::string repository_url;
  std::string download_page_url;
};

// The process's own services, with no pages: the setup registers them with
// the build's.
const SystemServices& real_system_services();

// The SystemServices registered with `app`, else the real ones.
const SystemServices& system_services(shell::Application& app);

// Writes `line` and a line feed to standard output and flushes. A write that
// fails (standard output closed, a pipe without reader) is dropped; it never
// raises SIGPIPE.
void print_stdout_line(std::string_view line);

}  // namespace tarnwick::lib

#endif  // TARNWICK_LIB_SYSTEM_SERVICES_H_
