// A narrow HTTPS client: one GET at a time, answered with the status and the
// body, or with why no answer came.
//
// Only https addresses are asked; every other scheme is refused before any
// connection, and a followed redirect may lead only to https. The caller
// picks the limits of each request: one limit for the whole exchange, or,
// for long downloads, a limit on connecting plus a cut when the transfer
// stays too slow for too long. A body larger than the request's cap ends the
// request as too large.
//
// Client is the seam: CurlClient is the real one (libcurl), and
// RecordingClient (recording_client.h) answers from a script in tests.
//
// Threads: get blocks its caller until the exchange ends. A CurlClient keeps
// no state between requests, so any number of threads may call it at once.
// The chunk callback runs on the calling thread, inside get.
#ifndef TARNWICK_HTTPS_HTTPS_CLIENT_H_
#define TARNWICK_HTTPS_HTTPS_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick::https {

// One limit for everything from resolving the name to the last byte.
struct TotalLimit {
  std::chrono::milliseconds total;
};

// For transfers whose length is not known in advance: connecting must end
// within `connect`; afterwards the transfer is cut when it moves fewer than
// `min_bytes_per_second` bytes per second for `window` on end.
struct StallLimit {
  std::chrono::milliseconds connect;
  uint32_t min_bytes_per_second = 1;
  std::chrono::seconds window{30};
};

enum class Redirects {
  // A 3xx answer is the answer: its Location is never asked.
  kRefuse,
  // Up to 10 redirects are followed, each only to an https address.
  kFollowHttpsOnly,
};

// Called once per received piece of the body, with the piece, the bytes
// received so far (this piece included) and the length the answer
// announced, if it announced one. A callback that throws ends the request
// as kOther.
using ChunkCallback = std::function<void(std::string_view chunk, uint64_t received, std::optional<uint64_t> total)>;

struct Request {
  std::string url;
  // Sent as given, in this order; a header named here replaces the one the
  // client would send itself (Accept, User-Agent). Names and values must not
  // hold CR or LF, names no colon.
  std::vector<std::pair<std::string, std::string>> headers;
  std::variant<TotalLimit, StallLimit> limit = TotalLimit{std::chrono::seconds(30)};
  Redirects redirects = Redirects::kRefuse;
  // Trusted certificate authorities in PEM; none: the system's store.
  std::optional<std::filesystem::path> ca_file;
  // A body above this many bytes ends the request as kTooLarge.
  uint64_t max_body_bytes = uint64_t{64} << 20;
  // How many bytes the client takes from the connection at a time, and so
  // the largest piece on_chunk sees; none: libcurl's default (16 KiB).
  std::optional<size_t> receive_buffer_bytes;
  ChunkCallback on_chunk;
  // When set, on_chunk sees only the body of a 2xx answer, not an error
  // page (which still ends up in the response).
  bool chunks_of_success_only = false;
};

struct Response {
  long status = 0;
  std::string body;
};

// Why a request got no answer.
enum class FailureKind {
  kConnectFailed,    // the host could not be resolved or reached
  kConnectionBroke,  // the connection failed once the exchange had begun
  kTimedOut,         // a limit of the request ran out
  kTls,              // the TLS handshake or the certificate check failed
  kNotHttps,         // the address, or a redirect's, is not https
  kTooLarge,         // the body is larger than the request's cap
  kOther,            // anything else (a malformed address or header, ...)
};

// "connectFailed", "connectionBroke", ...
std::string_view to_string(FailureKind kind);

struct Failure {
  FailureKind kind = FailureKind::kOther;
  // libcurl's result code (0 when the request was refused before libcurl
  // ran), and its own description of the failure.
  int curl_code = 0;
  std::string detail;
};

// Either an answer from the server (whatever its status) or a failure.
class Outcome {
 public:
  Outcome(Response response) : value_(std::move(response)) {}  // NOLINT
  Outcome(Failure failure) : value_(std::move(failure)) {}     // NOLINT

  bool answered() const { return value_.index() == 0; }
  const Response& response() const { return std::get<0>(value_); }
  Response& response() { return std::get<0>(value_); }
  const Failure& failure() const { return std::get<1>(value_); }

 private:
  std::variant<Response, Failure> value_;
};

class Client {
 public:
  virtual ~Client() = default;
  virtual Outcome get(const Request& request) = 0;
};

// Checks what the client checks before it connects: an https address and
// headers without line breaks. None when the request may go out.
std::optional<Failure> refusal_of(const Request& request);

// The real client over libcurl. libcurl's global set-up runs once, on the
// first client made; signals are never used for time-outs.
class CurlClient final : public Client {
 public:
  CurlClient();
  Outcome get(const Request& request) override;
};

// The failure kind of a libcurl result code other than success.
FailureKind failure_kind_of_curl_code(int curl_code);

}  // namespace tarnwick::https

#endif  // TARNWICK_HTTPS_HTTPS_CLIENT_H_
