// Starts loopback_server.py for one test and talks to it: its address, the
// authority that signed its certificate, and the requests it received.
//
// The server runs as a child process with its own folder; it is stopped
// (SIGTERM, then waited for) when the LoopbackServer goes away, and stops by
// itself after its script's request cap or lifetime in any case.
#ifndef TARNWICK_TESTS_HTTPS_LOOPBACK_SERVER_H_
#define TARNWICK_TESTS_HTTPS_LOOPBACK_SERVER_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"
#include "testing/temp_dir.h"

namespace tarnwick::testing {

struct LoggedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of the first header of that name (compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

class LoopbackServer {
 public:
  // `script` as loopback_server.py describes it. Fails the test (and leaves
  // started() false) when the server does not come up.
  explicit LoopbackServer(const support::Json& script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool started() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // "https://127.0.0.1:{port}{path}".
  std::string url(std::string_view path) const;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // What the server received so far, in arrival order.
  std::vector<LoggedRequest> requests() const;

 private:
  void start(const support::Json& script);

  TempDir folder_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::filesystem::path ca_file_;
};

// A loopback port that nothing listens on: bound for the object's life, so
// nobody else takes it, but never listening, so a connection is refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  // "https://127.0.0.1:{port}{path}".
  std::string url(std::string_view path) const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace tarnwick::testing

#endif  // TARNWICK_TESTS_HTTPS_LOOPBACK_SERVER_H_
