// A Client for tests: it keeps every request it is given and answers from a
// script, in order, without any network.
//
// A scripted answer may hand its body out in pieces, through the request's
// chunk callback as the real client does, and keeps the request's body cap.
// A request the real client would refuse before connecting (not https, a
// header with a line break) is refused the same way and still recorded.
// When the script runs out, every further request fails as kConnectFailed.
//
// A test can hold requests back: while the gate is closed, get waits for it
// to open, so a test can see what others do while a request is in flight.
//
// Threads: any thread may call get, script, requests and the gate.
#ifndef TARNWICK_HTTPS_RECORDING_CLIENT_H_
#define TARNWICK_HTTPS_RECORDING_CLIENT_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "https/https_client.h"

namespace tarnwick::https {

// A request as recorded: everything but the chunk callback.
struct RecordedRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::variant<TotalLimit, StallLimit> limit;
  Redirects redirects = Redirects::kRefuse;
  std::optional<std::filesystem::path> ca_file;
  uint64_t max_body_bytes = 0;
  std::optional<size_t> receive_buffer_bytes;
  bool has_chunk_callback = false;
  bool chunks_of_success_only = false;

  // The value of the first header of that name (compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
  // Either an answer (status and the body's pieces) or a failure.
  long status = 200;
  std::vector<std::string> chunks;
  // The length the answer announces; none: no Content-Length.
  std::optional<uint64_t> announced_length;
  std::optional<Failure> failure;

  static ScriptedAnswer body(long status, std::string body);
  static ScriptedAnswer fail(FailureKind kind, int curl_code = 0);
};

class RecordingClient final : public Client {
 public:
  Outcome get(const Request& request) override;

  void script(ScriptedAnswer answer);
  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;

  // While closed, get waits (after recording its request) until opened.
  void close_gate();
  void open_gate();
  // Waits until `count` requests have been recorded.
  void wait_for_requests(size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<ScriptedAnswer> script_;      // guarded by mutex_
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
  bool gate_closed_ = false;               // guarded by mutex_
};

}  // namespace tarnwick::https

#endif  // TARNWICK_HTTPS_RECORDING_CLIENT_H_
