/*
 * Tests how addresses and files are handed to the desktop: first the refusal messages, then the
 * system hand-off against a fake desktop. A global environment points GLib at temporary folders
 * whose only handler appends its argument to a record file, which the tests read to see what was
 * launched. The file manager test starts a private D-Bus daemon and a small Python service as
 * child processes, and waits for each by reading a line of its output before going on.
 */
#include "platform/handoff.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarnwick::testing::HasCode;
using tarnwick::testing::HasContext;
using tarnwick::testing::HasMessage;
using tarnwick::testing::IsOk;
using tarnwick::testing::read_file;
using tarnwick::testing::write_file;

// The first argument is the outcome to report: true gives an ok status, false the refusal checked
// below.
TEST(HandToMacos, ARefusalNamesTheFileAndCarriesThePath) {
  EXPECT_THAT(hand_to_macos(true, "open", "/x/y.md"), IsOk());

  struct Case {
    std::string verb;
    std::string path;
    std::string message;
    std::string shown_path;
  };
  // The message names the last component, so "/p/folder/" gives "folder" despite the trailing
  // slash. A name that is not UTF-8 is left out of the message, while the context path shows its
  // bad byte as U+FFFD.
  const Case cases[] = {
      {"open", "/p/.tarnwick/tickets/TW-1/attachments/notes.md", "macOS would not open notes.md.",
       "/p/.tarnwick/tickets/TW-1/attachments/notes.md"},
      {"show", "/p/folder/", "macOS would not show folder.", "/p/folder/"},
      {"show", "/p/\xff.png", "macOS would not show .", "/p/\xEF\xBF\xBD.png"},
      {"open", "relative.txt", "macOS would not open relative.txt.", "relative.txt"},
  };
  for (const Case& c : cases) {
    Status refused = hand_to_macos(false, c.verb, c.path);
    EXPECT_THAT(refused, HasCode(ErrorCode::kIo)) << c.path;
    EXPECT_THAT(refused, HasMessage(c.message)) << c.path;
    EXPECT_THAT(refused, HasContext("path", c.shown_path)) << c.path;
    EXPECT_TRUE(!refused.ok() && refused.error().recoverable());
  }
}

// Waits until `path` holds `lines` lines; answers what it holds.
std::string wait_for_lines(const fs::path& path, size_t lines, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The handler writes from its own process, possibly after the launching call has returned, so
  // the file is polled. A missing file counts as empty text. On timeout the text so far is
  // returned, and the caller's comparison then shows what was there.
  for (;;) {
    std::string text;
    if (fs::exists(path)) text = read_file(path);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines ||
        std::chrono::steady_clock::now() > deadline) {
      return text;
    }
    std::this_thread::sleep_for(20ms);
  }
}

// The desktop's MIME associations in temporary folders: one handler, for
// https addresses and Markdown files, that records the URI it is given.
// GLib reads these folders once per process, so they are set before any
// test asks it anything.
class FakeDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp rewrites the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tarnwick-desktop-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "config");
    // Stays empty, so that the machine's own system-wide associations take no part.
    fs::create_directories(root_ / "config-dirs");
    fs::create_directories(root_ / "system");
    // The shared MIME database is still the machine's own: GLib needs it to work out the type of
    // notes.md and picture.png.
    fs::create_symlink("/usr/share/mime", root_ / "system" / "mime");
    const fs::path script = root_ / "recorder.sh";
    // Each launch appends its first argument as one line, which lets a test wait by counting
    // lines.
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record().string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // The field code %u passes one address or file per launch. MimeType claims only https and
    // Markdown, which is why the gopher address and the PNG file find no handler.
    write_file(root_ / "data" / "applications" / "tarnwick-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
                   " %u\nMimeType=x-scheme-handler/https;text/markdown;\nNoDisplay=true\n");
    write_file(root_ / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=tarnwick-recorder.desktop\n"
               "text/markdown=tarnwick-recorder.desktop\n");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "config-dirs").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
    // With this set, GLib would also look for association lists specific to that desktop.
    unsetenv("XDG_CURRENT_DESKTOP");
    // Keeps GIO on its built-in local file support instead of a gvfs daemon.
    setenv("GIO_USE_VFS", "local", 1);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up does not fail the run.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static fs::path record() { return root_ / "record"; }
  static const fs::path& root() { return root_; }

 private:
  // Static, so that tests can reach the folder without holding the environment object; it is empty
  // until SetUp has run.
  static inline fs::path root_;
};

// Registered during static initialisation, before the tests are started. GoogleTest takes
// ownership of the object and deletes it.
const auto* const kFakeDesktop = ::testing::AddGlobalTestEnvironment(new FakeDesktop);

TEST(SystemHandoff, OpensAddressesAndFilesWithTheirDefaultHandlerAndSaysWhenNoneTakesThem) {
  Handoff& system = system_handoff();
  const fs::path notes = FakeDesktop::root() / "notes.md";
  write_file(notes, "# Notes\n");
  const fs::path picture = FakeDesktop::root() / "picture.png";
  write_file(picture, "\x89PNG\r\n\x1a\n");

  EXPECT_TRUE(system.open_web_url("https://example.org/tarnwick?x=1"));
  EXPECT_EQ(wait_for_lines(FakeDesktop::record(), 1), "https://example.org/tarnwick?x=1\n");
  // The file goes out as its file URI; the launcher hands a local file to
  // the application as its path.
  EXPECT_TRUE(system.open_in_default_app(notes));
  const std::string both = "https://example.org/tarnwick?x=1\n" + notes.string() + "\n";
  EXPECT_EQ(wait_for_lines(FakeDesktop::record(), 2), both);

  EXPECT_FALSE(system.open_web_url("gopher://example.org/")) << "no handler for the scheme";
  EXPECT_FALSE(system.open_web_url("not an address"));
  EXPECT_FALSE(system.open_web_url(std::string("https://a\0b", 11)));
  EXPECT_FALSE(system.open_in_default_app(picture)) << "no handler for the type";
  EXPECT_FALSE(system.open_in_default_app(FakeDesktop::root() / "\xff.md"));
  EXPECT_FALSE(system.reveal_in_finder(FakeDesktop::root() / "\xff.md"));
  // A wrong launch would write from another process, so it gets some time to show up before the
  // record is compared.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(read_file(FakeDesktop::record()), both) << "nothing else was handed to the handler";
}

// A child process with its standard output on a pipe; stopped by its pid.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int out[2];
    // Close-on-exec keeps both pipe descriptors out of the started program. The copy that dup2
    // puts on standard output does not carry the flag, so it survives execv.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (std::string& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
      // from the test process; the reader then sees the pipe close.
      _exit(127);
    }
    // The parent has to drop its write end, or read would not report end of file after the child
    // has exited.
    close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    stop();
    close(out_);
  }
  // The next line of its output, or nothing within the limit.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Buffered text is served first, because one read can bring several lines; whatever follows
      // the newline stays for the next call.
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd ready{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, where the time left is worked out
      // afresh and ends the loop once it is used up.
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof(chunk));
      // End of file or a read error: no complete line can be returned, and an unfinished one stays
      // in the buffer.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  void stop() {
    // Makes a second stop harmless, as when the destructor follows a stop made by the test. It
    // also covers a failed fork, where kill with -1 would signal every process the user may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and means it has ended by the time stop returns, which the "no bus"
    // check relies on.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Takes the bus address and the record file as arguments. It prints "ready" only after the bus
// name and the object are registered, so a caller that waits for that line cannot call too early.
constexpr char kFileManager[] = R"(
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

TEST(SystemHandoff, ShowsAFileThroughTheFileManagerOnTheSessionBus) {
  tarnwick::testing::TempDir temp;
  const fs::path socket = temp / "bus";
  // The bus listens on a socket in the temporary folder, apart from the user's session bus, and
  // its policy lets a client own any name, as the file manager script has to.
  write_file(temp / "bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>session</type><listen>unix:path=" +
                 socket.string() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                 "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  write_file(temp / "file_manager.py", kFileManager);
  const fs::path shown = temp / "shown";
  const fs::path notes = temp / "notes.md";
  write_file(notes, "# Notes\n");

  // --print-address=1 writes the address to standard output, which is the pipe read below.
  // --nofork keeps the daemon as the direct child, so that stop reaches it by its pid.
  Child bus({"/usr/bin/dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + (temp / "bus.conf").string()});
  const std::optional<std::string> address = bus.read_line();
  ASSERT_TRUE(address.has_value()) << "the bus did not start";
  setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);

  EXPECT_FALSE(system_handoff().reveal_in_finder(notes)) << "no file manager on the bus";

  Child manager({"/usr/bin/python3", (temp / "file_manager.py").string(), *address, shown.string()});
  ASSERT_EQ(manager.read_line(), "ready");
  EXPECT_TRUE(system_handoff().reveal_in_finder(notes));
  // Read without polling: the service closes the file before its method returns, so the line is
  // there once the call has been answered.
  EXPECT_EQ(read_file(shown), "[\"file://" + notes.string() + "\"]\n");

  manager.stop();
  // The address stays in the environment after this, so the next call meets a bus that is gone
  // rather than one that was never named.
  bus.stop();
  EXPECT_FALSE(system_handoff().reveal_in_finder(notes)) << "no bus";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace tarnwick::platform
