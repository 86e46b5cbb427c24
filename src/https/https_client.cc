/*
 * Performs one blocking GET through libcurl and turns its result into a response or a classified
 * failure. CurlClient::get first lets refusal_of check the request, then sets up a fresh easy
 * handle from it and runs the transfer, during which on_body gathers the body in a Transfer.
 * on_body can only tell libcurl to stop, so it leaves the reason in the Transfer's flags, and get
 * reads them afterwards to choose the failure kind. Handle, header list, error buffer and Transfer
 * belong to a single call; calls share only the one-time global set-up.
 */
#include "https/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tarnwick::https {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Header text goes out as it stands, so a CR or LF inside it would begin a further header line.
bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

Failure refused(FailureKind kind, std::string detail) { return Failure{kind, 0, std::move(detail)}; }

// What the write callback sees: the request's cap and callback, and what it
// collected.
struct Transfer {
  CURL* handle = nullptr;
  const Request* request = nullptr;
  std::string body;
  uint64_t received = 0;
  // on_body sets one of these two just before it stops the transfer, so at most one is ever set.
  bool over_cap = false;
  bool callback_failed = false;
};

// A body the request wants kept from on_chunk: that of an answer outside
// 2xx, when the request says so.
bool skipped_as_error(const Transfer& transfer) {
  if (!transfer.request->chunks_of_success_only) return false;
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  // 206 goes to on_chunk; 404 does not.
  return status < 200 || status > 299;
}

// libcurl calls this on the thread that runs get. Returning anything but the full length ends the
// transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // Checked before the piece is kept: with a cap of 10 and 8 bytes received, a piece of 2 still
  // fits, while a piece of 3 stops the transfer and none of it is stored.
  if (transfer->received + length > transfer->request->max_body_bytes) {
    transfer->over_cap = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  transfer->received += length;
  transfer->body.append(data, length);
  if (transfer->request->on_chunk && !skipped_as_error(*transfer)) {
    // libcurl reports -1 when the answer announced no length; that becomes an empty total, while
    // an announced 0 stays 0.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::optional<uint64_t> total;
    if (announced >= 0) total = static_cast<uint64_t>(announced);
    // Nothing may be thrown through libcurl's own frames.
    try {
      // The view points into libcurl's buffer, so the callback must copy whatever it wants to keep
      // after it returns.
      transfer->request->on_chunk(std::string_view(data, length), transfer->received, total);
    } catch (...) {
      transfer->callback_failed = true;
      return 0;
    }
  }
  return length;
}

// StallLimit sets no overall time-out, so a download may last as long as it keeps moving. With the
// default rate and window it is cut after 30 seconds below 1 byte per second.
void apply_limit(CURL* handle, const std::variant<TotalLimit, StallLimit>& limit) {
  if (const auto* total = std::get_if<TotalLimit>(&limit)) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(total->total.count()));
    return;
  }
  const auto& stall = std::get<StallLimit>(limit);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stall.connect.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(stall.min_bytes_per_second));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall.window.count()));
}

}  // namespace

std::string_view to_string(FailureKind kind) {
  switch (kind) {
    case FailureKind::kConnectFailed:
      return "connectFailed";
    case FailureKind::kConnectionBroke:
      return "connectionBroke";
    case FailureKind::kTimedOut:
      return "timedOut";
    case FailureKind::kTls:
      return "tls";
    case FailureKind::kNotHttps:
      return "notHttps";
    case FailureKind::kTooLarge:
      return "tooLarge";
    case FailureKind::kOther:
      return "other";
  }
  return "other";
}

// CURLE_WRITE_ERROR has no case here and comes out as kOther, because the code alone cannot tell
// why on_body stopped; get looks at over_cap before it asks this function.
FailureKind failure_kind_of_curl_code(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::kConnectFailed;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return FailureKind::kConnectionBroke;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::kTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return FailureKind::kTls;
    // Also the result when a followed redirect leads to a scheme other than https.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return FailureKind::kNotHttps;
    case CURLE_FILESIZE_EXCEEDED:
      return FailureKind::kTooLarge;
    default:
      return FailureKind::kOther;
  }
}

std::optional<Failure> refusal_of(const Request& request) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return refused(FailureKind::kOther, "out of memory");
  // The flag lets schemes that libcurl does not support parse too, so they are reported as
  // kNotHttps below and not as malformed addresses.
  if (curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return refused(FailureKind::kOther, "the address does not parse as a URL");
  }
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return refused(FailureKind::kNotHttps, "the address has no scheme");
  }
  // The comparison must come before curl_free, since the view reads the string that is freed.
  const bool https = std::string_view(scheme) == "https";  // libcurl lower-cases it
  curl_free(scheme);
  if (!https) return refused(FailureKind::kNotHttps, "the address is not https");
  for (const auto& [name, value] : request.headers) {
    // A colon would shift the border between name and value: the name "X-A: B" with the value "1"
    // would go out as header X-A with the value "B: 1".
    if (name.empty() || has_line_break(name) || has_line_break(value) || name.find(':') != std::string::npos) {
      return refused(FailureKind::kOther, "a header name or value is not allowed");
    }
  }
  return std::nullopt;
}

CurlClient::CurlClient() {
  static std::once_flag once;
  // Clients may be made on several threads at once; call_once keeps their global set-ups from
  // overlapping.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Outcome CurlClient::get(const Request& request) {
  if (std::optional<Failure> refusal = refusal_of(request)) return *std::move(refusal);

  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return refused(FailureKind::kOther, "libcurl could not make a handle");
  CURL* h = handle.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    // "Name:" alone would remove the header; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On failure the list is left as it was (and still ours to free); on
    // success the returned head owns every entry.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return refused(FailureKind::kOther, "out of memory");
    (void)headers.release();
    // The old head had to be released first: appending to a non-empty list returns the same head,
    // and reset would otherwise free the very list it is given.
    headers.reset(grown);
  }

  Transfer transfer;
  transfer.handle = h;
  transfer.request = &request;
  char error_text[CURL_ERROR_SIZE] = {};

  // Without this libcurl may use signals to time out name resolution, which does not work in a
  // process with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  // libcurl keeps only the pointer to this list, as it does for error_text and transfer, so all
  // three must outlive curl_easy_perform.
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.redirects == Redirects::kFollowHttpsOnly) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // An eleventh redirect fails the request, as kOther.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  } else {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  }
  apply_limit(h, request.limit);
  if (request.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file->c_str());
  // curl_off_t is signed, so a larger cap would turn negative. This option ends the request early
  // when the announced length is above the cap; on_body still counts the bytes for answers that
  // announce none, and for a cap of 0, which libcurl reads as no limit.
  if (request.max_body_bytes <= static_cast<uint64_t>(INT64_MAX)) {
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
  if (request.receive_buffer_bytes) {
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(*request.receive_buffer_bytes));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    if (code == CURLE_WRITE_ERROR && transfer.callback_failed) {
      return Failure{FailureKind::kOther, static_cast<int>(code), "the chunk callback failed"};
    }
    const FailureKind kind =
        (code == CURLE_WRITE_ERROR && transfer.over_cap) ? FailureKind::kTooLarge : failure_kind_of_curl_code(code);
    // libcurl does not fill the buffer for every error; the general text for the code then stands
    // in.
    std::string detail = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    return Failure{kind, static_cast<int>(code), std::move(detail)};
  }
  // A 404 or 500 arrives here as well: libcurl counts it as a completed transfer, so judging the
  // status is left to the caller.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return Response{status, std::move(transfer.body)};
}

}  // namespace tarnwick::https
