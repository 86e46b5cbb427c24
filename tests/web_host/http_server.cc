/*
 * Accepts connections on a loopback socket, reads one request from each, hands it to the handler
 * and writes the answer back. start() binds and launches accept_loop(), which gives each accepted
 * connection a detached thread running serve(): read_request(), then handler_, then write_all().
 * Because those threads are detached, open_connections_ counts them under mutex_, and stop() waits
 * on idle_ until the count is zero before the server may be destroyed. stopping_ is never reset,
 * so an object serves for one start() and one stop().
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace tarnwick::web_host {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 256 * 1024 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// send() may take only part of the bytes, so the view shrinks by what went out until it is empty.
// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    default:
      return status >= 500 ? "Server Error" : "Status";
  }
}

// Reads one request; none when the peer went away or sent something that
// is not one.
std::optional<HttpRequest> read_request(int fd) {
  std::string buffer;
  size_t head_end = std::string::npos;
  char chunk[64 * 1024];
  while (head_end == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
    // The whole buffer is searched again after each read, since the blank line can be split
    // between two reads. What follows it in the same read is already body.
    head_end = buffer.find("\r\n\r\n");
    if (head_end == std::string::npos && buffer.size() > kMaxHead) return std::nullopt;
  }
  HttpRequest request;
  std::string_view head(buffer.data(), head_end);
  size_t line_end = head.find("\r\n");
  std::string_view first = head.substr(0, line_end);
  size_t sp1 = first.find(' ');
  size_t sp2 = first.rfind(' ');
  // The method ends at the first space and the target at the last, so "GET /messages?after=3
  // HTTP/1.1" gives path "/messages" and query "after=3". With a single space both searches find
  // the same one and the request is dropped.
  if (sp1 == std::string_view::npos || sp2 <= sp1) return std::nullopt;
  request.method = std::string(first.substr(0, sp1));
  std::string_view target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  size_t length = 0;
  while (line_end != std::string_view::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    // The last header line has no line end of its own, because head stops before the blank line;
    // the rest is taken then, and the loop ends.
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lower(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (name == "content-length") {
      length = std::strtoull(value.c_str(), nullptr, 10);
      if (length > kMaxBody) return std::nullopt;
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  request.body = buffer.substr(head_end + 4);
  while (request.body.size() < length) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    request.body.append(chunk, static_cast<size_t>(n));
  }
  // Drops whatever was read beyond Content-Length. Without that header length is 0 and the body
  // ends up empty.
  request.body.resize(length);
  return request;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> HttpRequest::query_value(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    size_t eq = pair.find('=');
    // The first match wins. A name without "=" gives an empty string, which differs from the none
    // given for an absent name.
    if (pair.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

HttpServer::HttpServer(std::uint16_t port, HttpHandler handler) : port_(port), handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string& error) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0) {
    error = std::strerror(errno);
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  // With port 0 the system picks the port at bind, so the real one is read back for port().
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
  return true;
}

void HttpServer::stop() {
  if (stopping_.exchange(true)) return;
  // Shutting the listener down rouses the acceptor's poll. The close waits for the join, so that
  // accept_loop() never uses a descriptor number that has been closed and perhaps given out again.
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) ::close(listener_);
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return open_connections_ == 0; });
}

void HttpServer::accept_loop() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 100 ms timeout makes the loop look at stopping_ again even when nobody connects.
    int ready = ::poll(&waiting, 1, 100);
    if (ready <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    {
      // Counted before the thread exists, so that stop() cannot find zero while a connection has
      // been accepted but not yet served.
      std::lock_guard lock(mutex_);
      ++open_connections_;
    }
    std::thread([this, fd] {
      serve(fd);
      ::close(fd);
      std::lock_guard lock(mutex_);
      // Notified under the lock, so that stop() cannot return, and the server go away, while
      // notify_all() is still running.
      if (--open_connections_ == 0) idle_.notify_all();
    }).detach();
  }
}

void HttpServer::serve(int fd) {
  std::optional<HttpRequest> request = read_request(fd);
  if (!request) return;
  HttpResponse response = handler_(*request);
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
  if (!response.content_type.empty()) head += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  // A HEAD answer keeps the Content-Length of the full body but sends none of it.
  if (write_all(fd, head) && request->method != "HEAD") write_all(fd, response.body);
}

}  // namespace tarnwick::web_host
