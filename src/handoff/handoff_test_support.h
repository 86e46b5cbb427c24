// What the tests of the system hand-offs stand on: a desktop whose default
// handler records what it is handed, and a private session bus with a
// stand-in file manager that records what it is asked to show.
#ifndef TARNWICK_HANDOFF_HANDOFF_TEST_SUPPORT_H_
#define TARNWICK_HANDOFF_HANDOFF_TEST_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::handoff::test_support {

// Waits until `path` holds `lines` lines; answers what it holds then, or at
// the limit.
inline std::string wait_for_lines(const std::filesystem::path& path, size_t lines,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string text;
    if (std::filesystem::exists(path)) text = tarnwick::testing::read_file(path);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines ||
        std::chrono::steady_clock::now() > deadline) {
      return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The desktop's MIME associations in temporary folders: one handler, for
// https addresses and Markdown files, that appends the argument it is
// launched with to record(). GLib reads these folders once per process, so
// a test program registers this as a global environment, which sets them
// before any test asks GLib anything.
class FakeDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/tarnwick-desktop-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "config-dirs");
    fs::create_directories(root_ / "system");
    fs::create_symlink("/usr/share/mime", root_ / "system" / "mime");
    const fs::path script = root_ / "recorder.sh";
    tarnwick::testing::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record().string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    tarnwick::testing::write_file(root_ / "data" / "applications" / "tarnwick-recorder.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
                                      " %u\nMimeType=x-scheme-handler/https;text/markdown;\nNoDisplay=true\n");
    tarnwick::testing::write_file(root_ / "config" / "mimeapps.list",
                                  "[Default Applications]\nx-scheme-handler/https=tarnwick-recorder.desktop\n"
                                  "text/markdown=tarnwick-recorder.desktop\n");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "config-dirs").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("GIO_USE_VFS", "local", 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  static std::filesystem::path record() { return root_ / "record"; }
  static const std::filesystem::path& root() { return root_; }

 private:
  static inline std::filesystem::path root_;
};

// A child process with its standard output on a pipe; stopped by its pid.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    // Made before the fork: until it execs, the child of a process with
    // threads must not allocate.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    stop();
    close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its output, or nothing within the limit.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Waits for it to end by itself; answers whether it exited with status 0.
  bool succeeded() {
    if (pid_ <= 0) return false;
    int status = 0;
    const bool waited = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A file manager for the session bus: shows nothing, appends each list of
// URIs it is asked to show to a file as one JSON line.
inline constexpr char kFileManagerScript[] = R"(
import json, sys
import dbus, dbus.bus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
record = sys.argv[2]

class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(record, "a") as out:
            out.write(json.dumps([str(uri) for uri in uris]) + "\n")

name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
manager = FileManager(bus, "/org/freedesktop/FileManager1")
print("ready", flush=True)
GLib.MainLoop().run()
)";

// A dbus-daemon of our own on a socket in a temporary folder, named by
// DBUS_SESSION_BUS_ADDRESS from start() until the object goes (the address
// stays after stop(), so that a test can see a bus that is gone), and the
// file manager above on it.
class SessionBus {
 public:
  // Why such a bus cannot be had on this machine (no dbus-daemon, no Python
  // D-Bus bindings); nothing when it can.
  static std::optional<std::string> missing_tools() {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) return "dbus-daemon is not installed";
    if (access("/usr/bin/python3", X_OK) != 0) return "python3 is not installed";
    Child probe({"/usr/bin/python3", "-c", "import dbus.service, dbus.mainloop.glib; from gi.repository import GLib"});
    if (!probe.succeeded()) return "python3-dbus or python3-gi is not installed";
    return std::nullopt;
  }

  SessionBus() {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
  }
  ~SessionBus() {
    manager_.reset();
    daemon_.reset();
    if (old_address_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Starts the daemon and makes it the session bus; answers whether it came up.
  bool start() {
    tarnwick::testing::write_file(
        dir_ / "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" +
            (dir_ / "bus").string() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    daemon_.emplace(std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                                             "--config-file=" + (dir_ / "bus.conf").string()});
    const std::optional<std::string> address = daemon_->read_line();
    if (!address) return false;
    address_ = *address;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
  }
  // Starts the file manager on the bus; answers whether it owns its name.
  bool start_file_manager() {
    tarnwick::testing::write_file(dir_ / "file_manager.py", kFileManagerScript);
    manager_.emplace(
        std::vector<std::string>{"/usr/bin/python3", (dir_ / "file_manager.py").string(), address_, shown().string()});
    return manager_->read_line() == "ready";
  }
  void stop() {
    manager_.reset();
    daemon_.reset();
  }

  // Where the file manager records what it was asked to show.
  std::filesystem::path shown() const { return dir_ / "shown"; }

 private:
  tarnwick::testing::TempDir dir_;
  std::optional<std::string> old_address_;
  std::string address_;
  std::optional<Child> daemon_;
  std::optional<Child> manager_;
};

}  // namespace tarnwick::handoff::test_support

#endif  // TARNWICK_HANDOFF_HANDOFF_TEST_SUPPORT_H_
