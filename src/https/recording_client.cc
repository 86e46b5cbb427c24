/*
 * Answers requests from a queue of scripted answers and records each request, without any network.
 * get records the request, waits while the gate is closed, applies the same refusal_of check as
 * the real client, then takes the next answer and plays it back. To look at a request in flight, a
 * test closes the gate, starts the request on another thread, calls wait_for_requests and later
 * opens the gate. One mutex guards the records, the script and the gate, and one condition
 * variable serves both waits.
 */
#include "https/recording_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tarnwick::https {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values, which a plain char may hold, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

RecordedRequest record_of(const Request& request) {
  return RecordedRequest{request.url,
                         request.headers,
                         request.limit,
                         request.redirects,
                         request.ca_file,
                         request.max_body_bytes,
                         request.receive_buffer_bytes,
                         static_cast<bool>(request.on_chunk),
                         request.chunks_of_success_only};
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

ScriptedAnswer ScriptedAnswer::body(long status, std::string body) {
  ScriptedAnswer answer;
  answer.status = status;
  // The length must be read before body is moved from. An empty body still makes one empty chunk,
  // so on_chunk is called once with nothing in it.
  answer.announced_length = body.size();
  answer.chunks.push_back(std::move(body));
  return answer;
}

ScriptedAnswer ScriptedAnswer::fail(FailureKind kind, int curl_code) {
  ScriptedAnswer answer;
  answer.failure = Failure{kind, curl_code, "scripted failure"};
  return answer;
}

Outcome RecordingClient::get(const Request& request) {
  ScriptedAnswer answer;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before the gate and the refusal check, so held and refused requests count too.
    requests_.push_back(record_of(request));
    changed_.notify_all();
    // Waiting gives up the mutex, so answers can still be scripted while requests are held. Held
    // requests take their answers in the order they get the mutex back, which need not be the
    // order they arrived in.
    changed_.wait(lock, [this] { return !gate_closed_; });
    // A refused request uses up no scripted answer.
    if (std::optional<Failure> refusal = refusal_of(request)) return *std::move(refusal);
    if (script_.empty()) return Failure{FailureKind::kConnectFailed, 7, "nothing scripted"};
    answer = std::move(script_.front());
    script_.pop_front();
  }
  // From here on the mutex is free, so on_chunk may call this client without a deadlock.
  if (answer.failure) return *answer.failure;
  if (answer.announced_length && *answer.announced_length > request.max_body_bytes) {
    return Failure{FailureKind::kTooLarge, 63, "announced length above the cap"};
  }
  Response response{answer.status, {}};
  for (const std::string& chunk : answer.chunks) {
    // With a cap of 10 and two chunks of 6 bytes, the first is delivered and the second ends the
    // request.
    if (response.body.size() + chunk.size() > request.max_body_bytes) {
      return Failure{FailureKind::kTooLarge, 23, "body above the cap"};
    }
    response.body += chunk;
    const bool error_page = answer.status < 200 || answer.status > 299;
    if (request.on_chunk && !(request.chunks_of_success_only && error_page)) {
      request.on_chunk(chunk, response.body.size(), answer.announced_length);
    }
  }
  return response;
}

void RecordingClient::script(ScriptedAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::move(answer));
}

std::vector<RecordedRequest> RecordingClient::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t RecordingClient::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

void RecordingClient::close_gate() {
  std::lock_guard<std::mutex> lock(mutex_);
  gate_closed_ = true;
}

void RecordingClient::open_gate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_closed_ = false;
  }
  changed_.notify_all();
}

void RecordingClient::wait_for_requests(size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts all requests since the client was made, so it returns at once if enough have already
  // come; there is no time limit.
  changed_.wait(lock, [&] { return requests_.size() >= count; });
}

}  // namespace tarnwick::https
