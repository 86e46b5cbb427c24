// A private message bus for the wake tests: a dbus-daemon of our own on a
// socket in a temporary folder, made the system bus of this process through
// DBUS_SYSTEM_BUS_ADDRESS, and a client that can stand in for logind.
#ifndef TARNWICK_WATCHER_PRIVATE_BUS_TEST_SUPPORT_H_
#define TARNWICK_WATCHER_PRIVATE_BUS_TEST_SUPPORT_H_

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

extern char** environ;

namespace tarnwick::watcher::test_support {

class PrivateBus {
 public:
  PrivateBus() {
    const std::filesystem::path socket = dir_ / "bus";
    address_ = "unix:path=" + socket.string();
    tarnwick::testing::write_file(dir_ / "bus.conf",
                                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>custom</type>\n"
                                  "  <listen>" +
                                      address_ +
                                      "</listen>\n"
                                      "  <auth>EXTERNAL</auth>\n"
                                      "  <policy context=\"default\">\n"
                                      "    <allow user=\"*\"/>\n"
                                      "    <allow own=\"*\"/>\n"
                                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                      "    <allow receive_type=\"method_call\"/>\n"
                                      "    <allow receive_type=\"method_return\"/>\n"
                                      "    <allow receive_type=\"error\"/>\n"
                                      "    <allow receive_type=\"signal\"/>\n"
                                      "    <allow send_type=\"signal\"/>\n"
                                      "  </policy>\n"
                                      "</busconfig>\n");
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()), const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return;
    }
    // The socket's name shows when the daemon binds it, a moment before it
    // listens: ready once a client gets in, not once the name is there.
    for (int i = 0; i < 500 && !ready_; ++i) {
      if (sd_bus* client = std::filesystem::exists(socket) ? connect() : nullptr) {
        sd_bus_unref(client);
        ready_ = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }

  // A client of the bus, owning `name` when one is given.
  sd_bus* connect(std::optional<std::string> name = std::nullopt) const {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address_.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
      sd_bus_unref(bus);
      return nullptr;
    }
    if (name && sd_bus_request_name(bus, name->c_str(), 0) < 0) {
      sd_bus_unref(bus);
      return nullptr;
    }
    return bus;
  }

  // Sends logind's PrepareForSleep(going_to_sleep) from `bus`.
  static bool prepare_for_sleep(sd_bus* bus, bool going_to_sleep) {
    const int sent = sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                        "PrepareForSleep", "b", going_to_sleep ? 1 : 0);
    return sent >= 0 && sd_bus_flush(bus) >= 0;
  }

 private:
  tarnwick::testing::TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Makes `address` the system bus for the life of the object.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (old_) {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", old_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace tarnwick::watcher::test_support

#endif  // TARNWICK_WATCHER_PRIVATE_BUS_TEST_SUPPORT_H_
