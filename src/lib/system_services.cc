#include "lib/system_services.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "shell/state.h"

namespace tarnwick::lib {
namespace {

// Writes what stdio holds for standard output, then all of `bytes`, with
// SIGPIPE blocked on this thread, and takes back a SIGPIPE the writes
// raised, so that a reader that went away ends nothing but the line.
void write_stdout_without_sigpipe(std::string_view bytes) {
  sigset_t pipe_only;
  sigset_t previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);

  // Anything the program printed through stdio goes first, in order.
  if (std::fflush(stdout) == 0) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      bytes.remove_prefix(static_cast<size_t>(written));
    }
  }

  sigemptyset(&pending);
  sigpending(&pending);
  if (!already_pending && sigismember(&pending, SIGPIPE) == 1) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void print_stdout_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  write_stdout_without_sigpipe(text);
}

const SystemServices& real_system_services() {
  static const SystemServices services{
      .handoff = &handoff::system_handoff(),
      .environment = platform::process_environment(),
      .monotonic_now = [] { return std::chrono::steady_clock::now(); },
      .process_started = [] { return lib::process_started(); },
      .print_line = print_stdout_line,
  };
  return services;
}

const SystemServices& system_services(shell::Application& app) {
  // Registered once, before any command, and kept for the life of the
  // application: a reference to it stays valid.
  if (std::shared_ptr<SystemServices> registered = app.states().get<SystemServices>()) return *registered;
  return real_system_services();
}

}  // namespace tarnwick::lib
