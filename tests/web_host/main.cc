// tarnwick-web-host [--port N] [--work FOLDER] [--keep] [--scripted-updater]
//
// Serves the desktop page and the command layer on 127.0.0.1 for a browser
// test driver. Prints one JSON line once it listens:
//   {"url":"http://127.0.0.1:PORT/","workFolder":"..."}
// and serves until its standard input closes, a signal ends it, or the
// driver posts /control/stop. Without --work it works in a fresh temporary
// folder, removed at the end unless --keep is given. --scripted-updater puts
// an updater the driver scripts behind the update commands.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "lib/process_started.h"
#include "support/json.h"
#include "web_host.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: tarnwick-web-host [--port N] [--work FOLDER] [--keep] [--scripted-updater]\n");
  return 2;
}

int start(int argc, char** argv) {
  tarnwick::lib::mark_process_started();
  tarnwick::web_host::WebHost::Options options;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--work" && i + 1 < argc) {
      options.work_folder = argv[++i];
      keep = true;
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--scripted-updater") {
      options.scripted_updater = true;
    } else {
      return usage();
    }
  }
  if (options.work_folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-web-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    options.work_folder = pattern;
  }
  std::filesystem::create_directories(options.work_folder);
  options.work_folder = std::filesystem::canonical(options.work_folder);

  // Signals end the host from a thread of their own; every other thread
  // keeps them blocked.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  tarnwick::web_host::WebHost host(options);
  std::thread signals([&host, ending] {
    int number = 0;
    sigwait(&ending, &number);
    host.stop();
  });
  signals.detach();
  // The driver's end closes our standard input.
  std::thread input([&host] {
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    host.stop();
  });
  input.detach();

  int status = host.run([&options](std::uint16_t port) {
    tarnwick::support::Json line = {{"url", "http://127.0.0.1:" + std::to_string(port) + "/"},
                                    {"workFolder", options.work_folder.string()}};
    std::printf("%s\n", tarnwick::support::dump_json(line).c_str());
    std::fflush(stdout);
  });
  if (!keep) {
    std::error_code ignored;
    std::filesystem::remove_all(options.work_folder, ignored);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return start(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnwick-web-host: %s\n", e.what());
  }
  return 1;
}
