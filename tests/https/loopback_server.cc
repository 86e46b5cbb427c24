/*
 * Runs a Python HTTPS server as a child process for the tests and reads back what it was asked.
 * The script goes to the child as a JSON file in a temporary folder, and the child answers with
 * one JSON line on its standard output, giving its port and CA file. URLs can be built only after
 * that line has arrived. Requests come back through a log file in the same folder, and the
 * destructor ends the child. A separate class reserves a loopback port on which nothing listens.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program. It is handed to the spawn so that the child
// inherits the test's environment.
extern char** environ;

namespace tarnwick::testing {
namespace {

// The first line the child writes, or nothing once `timeout_ms` passed.
std::optional<std::string> read_line(int fd, int timeout_ms) {
  std::string line;
  while (true) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return std::nullopt;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    // Zero means the child closed its output, for instance by exiting early. An unfinished line is
    // dropped, so the caller gets either a whole line or nothing.
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

// Names match without regard to case, as HTTP requires, and the first match wins. An empty value
// is returned as an empty string, distinct from nullopt for a missing header.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

// The work sits in start() because the fatal gtest assertions return from their function, which a
// constructor does not allow. A failed start still leaves an object, so tests check started()
// first.
LoopbackServer::LoopbackServer(const support::Json& script) { start(script); }

void LoopbackServer::start(const support::Json& script) {
  const std::filesystem::path script_file = folder_ / "script.json";
  write_file(script_file, support::dump_json(script));
  const std::string program = source_path("tests/https/loopback_server.py").string();
  const std::string folder = folder_.path().string();
  const std::string script_path = script_file.string();
  // The array only points into program, folder and script_path, so these must stay alive until the
  // spawn has returned.
  std::vector<char*> argv = {const_cast<char*>("python3"),
                             const_cast<char*>(program.c_str()),
                             const_cast<char*>("--folder"),
                             const_cast<char*>(folder.c_str()),
                             const_cast<char*>("--script"),
                             const_cast<char*>(script_path.c_str()),
                             nullptr};
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made onto its standard output
  // does not inherit the flag and stays open.
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The system's interpreter when there is one: version shims found first on
  // PATH can take a second to start.
  const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  // The error is the return value, not errno. A name with a slash is used as a path, and a bare
  // one is looked up on PATH.
  const int spawned = ::posix_spawnp(&pid_, python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    // Marks that there is no child, so the destructor sends no signal.
    pid_ = -1;
    ::close(out[0]);
    FAIL() << "could not start python3";
  }
  // The parent's write end is closed by now, so a child that dies early ends this read at once
  // instead of using up the 20 seconds.
  const std::optional<std::string> ready = read_line(out[0], 20000);
  ::close(out[0]);
  ASSERT_TRUE(ready.has_value()) << "the loopback server did not come up";
  const std::optional<support::Json> announced = support::parse_json(*ready);
  ASSERT_TRUE(announced && announced->is_object()) << *ready;
  ca_file_ = (*announced)["ca"].get<std::string>();
  port_ = (*announced)["port"].get<uint16_t>();
}

LoopbackServer::~LoopbackServer() {
  // A pid of zero or below would make kill() address a whole group of processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Waiting reaps the child and makes sure it is gone before folder_ is destroyed. A signal may
  // interrupt the wait, which is then repeated.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string LoopbackServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Reads the log afresh on each call, in the order it was written. A log that does not exist gives
// an empty list, and lines that are not JSON objects are skipped.
std::vector<LoggedRequest> LoopbackServer::requests() const {
  std::vector<LoggedRequest> out;
  std::ifstream log(folder_ / "requests.jsonl");
  std::string line;
  while (std::getline(log, line)) {
    const std::optional<support::Json> entry = support::parse_json(line);
    if (!entry || !entry->is_object()) continue;
    LoggedRequest request;
    request.method = (*entry)["method"].get<std::string>();
    request.path = (*entry)["path"].get<std::string>();
    // Headers are logged as name and value pairs, which keeps their order and any repeated names.
    for (const auto& header : (*entry)["headers"]) {
      request.headers.emplace_back(header[0].get<std::string>(), header[1].get<std::string>());
    }
    out.push_back(std::move(request));
  }
  return out;
}

// The zero port in the address lets the kernel pick a free one, and getsockname() reads the choice
// back. The socket is bound but not put into listening, so connections are refused while the open
// descriptor keeps the port from being given to others.
ClosedPort::ClosedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  EXPECT_NE(port_, 0) << "no loopback port could be bound";
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ClosedPort::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace tarnwick::testing
