// A small HTTP/1.1 server on 127.0.0.1 for the browser test host: one thread
// per connection, one request per connection (every answer closes it), a
// body read by its Content-Length. Enough for a local test driver; nothing
// here is meant for another peer.
#ifndef TARNWICK_TESTS_WEB_HOST_HTTP_SERVER_H_
#define TARNWICK_TESTS_WEB_HOST_HTTP_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::web_host {

struct HttpRequest {
  std::string method;
  std::string path;   // percent-encoded, without the query
  std::string query;  // after "?", without it
  // Names in lower case, in the order received.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  // The value of `name` in the query (no decoding beyond what the host
  // needs: plain digits and names).
  std::optional<std::string> query_value(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest& request)>;

class HttpServer {
 public:
  // Listens on 127.0.0.1:`port` (0: any free port). The handler runs on the
  // connection's own thread and may wait.
  HttpServer(std::uint16_t port, HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // False when the socket could not be bound; `error` then says why.
  bool start(std::string& error);
  std::uint16_t port() const { return port_; }
  // Stops accepting and waits for the connections still open.
  void stop();

 private:
  void accept_loop();
  void serve(int fd);

  std::uint16_t port_;
  HttpHandler handler_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int open_connections_ = 0;  // guarded by mutex_
};

}  // namespace tarnwick::web_host

#endif  // TARNWICK_TESTS_WEB_HOST_HTTP_SERVER_H_
