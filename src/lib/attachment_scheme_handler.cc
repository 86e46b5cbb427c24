/*
 * Answers requests for attachments in two stages. On the calling thread the range header is
 * copied, the address is cut down to its path, and both move with the responder into a job. On the
 * blocking pool that job checks method, path and project, in this order, before it asks the store,
 * then reshapes the result for the shell and responds once. Refusals are ordinary answers with a
 * status, so they take the same way out as a served file.
 */
#include "lib/attachment_scheme_handler.h"

#include <memory>
#include <utility>

#include "app_state/app_state.h"
#include "core/attachment_scheme/attachment_request.h"
#include "core/attachment_scheme/byte_range.h"
#include "core/attachment_scheme/serve.h"
#include "shell/runtime.h"
#include "shell/state.h"

namespace tarnwick::lib {
namespace {

namespace scheme = core::attachment_scheme;

// RFC 9110 token characters.
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). Neighbours such
  // as '[' land outside the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Visible characters, spaces, tabs and bytes above 127; no line break, no
// other control character.
bool is_header_value(std::string_view value) {
  for (const char c : value) {
    // Where char is signed, a byte above 127 would be negative and pass for a control character
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) return false;
  }
  return true;
}

bool is_content_type(std::string_view name) {
  constexpr std::string_view kName = "content-type";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) | 0x20) != static_cast<unsigned char>(kName[i])) return false;
  }
  return true;
}

// The transport's form: the media type apart, the other headers in order.
shell::SchemeAnswer transport_answer(scheme::Served served) {
  shell::SchemeAnswer answer;
  answer.status = served.status;
  for (scheme::Header& header : served.headers) {
    // Only the first non-empty media type is set apart; a later one stays among the headers.
    if (answer.content_type.empty() && is_content_type(header.first)) {
      answer.content_type = std::move(header.second);
      continue;
    }
    answer.headers.push_back(std::move(header));
  }
  answer.body = std::move(served.body);  // moved, never copied
  return answer;
}

}  // namespace

bool carriable(const scheme::Served& served) {
  if (served.status < 100 || served.status > 599) return false;
  for (const scheme::Header& header : served.headers) {
    if (!is_header_name(header.first) || !is_header_value(header.second)) return false;
  }
  return true;
}

scheme::Served attachment_response(shell::Application& app, std::string_view method, std::string_view path,
                                   std::optional<std::string_view> range) {
  if (method != "GET") return scheme::method_not_allowed();
  std::optional<scheme::AttachmentRequest> request = scheme::parse_request(path);
  if (!request.has_value()) return scheme::plain(400, kAttachmentNotAnAddress);
  std::shared_ptr<app_state::AppState> state = app.states().get<app_state::AppState>();
  if (state == nullptr) return scheme::plain(404, kAttachmentProjectNotOpen);
  Result<core::model::ProjectReference> entry = state->registry().find(request->project_id);
  if (!entry.ok()) return scheme::plain(404, kAttachmentProjectNotOpen);
  // The key is a view into `entry`, which must live until serve() returns. An empty key is passed
  // on as no key.
  std::optional<std::string_view> key;
  if (!entry->key.empty()) key = entry->key;
  scheme::Served served = scheme::serve(entry->root_path, key, *request, range);
  if (!carriable(served)) return scheme::Served{.headers = {}, .body = {}, .status = 500};
  return served;
}

std::string request_path(std::string_view uri) {
  if (const size_t scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    const size_t path_start = uri.find_first_of("/?#");
    uri.remove_prefix(path_start == std::string_view::npos ? uri.size() : path_start);
  }
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.empty()) return "/";
  return std::string(uri);
}

void serve_attachment_call(shell::Application& app, shell::SchemeCall call) {
  std::optional<std::string> range;
  for (const auto& [name, value] : call.headers) {
    // Compared exactly, so names must arrive in lower case. The first range header decides: if it
    // is unusable the whole file is served, and later ones are not looked at.
    if (name != "range") continue;
    if (std::optional<std::string_view> usable = scheme::usable_range_header(value)) range = std::string(*usable);
    break;
  }
  // Shared ownership keeps the lambda below copyable, which capturing a unique_ptr would not.
  std::shared_ptr<shell::SchemeResponder> responder(std::move(call.responder));
  // The application outlives its runtime's jobs. A job dropped unrun (the
  // application quitting) lets the responder go, which answers 500.
  app.runtime().spawn_blocking([&app, method = std::move(call.method), path = request_path(call.uri),
                                range = std::move(range), responder = std::move(responder)] {
    std::optional<std::string_view> range_view;
    if (range.has_value()) range_view = *range;
    responder->respond(transport_answer(attachment_response(app, method, path, range_view)));
  });
}

}  // namespace tarnwick::lib
