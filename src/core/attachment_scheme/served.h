// Served: an answer of the attachment scheme as a plain value (status,
// headers in the order they are sent, body), and the fixed answers and
// headers every answer is built from. The desktop shell turns it into an
// HTTP response; nothing here touches a window or a socket.
#ifndef TARNWICK_CORE_ATTACHMENT_SCHEME_SERVED_H_
#define TARNWICK_CORE_ATTACHMENT_SCHEME_SERVED_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/error.h"

namespace tarnwick::core::attachment_scheme {

using Header = std::pair<std::string, std::string>;

struct Served {
  std::vector<Header> headers;  // in sending order
  std::string body;             // bytes
  uint16_t status = 200;

  friend bool operator==(const Served&, const Served&) = default;
};

// The security policy of every attachment answer: nothing the file holds may
// run or load anything, so even an SVG stays an inert picture.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; sandbox";

// Content-Type (`media_type`), Accept-Ranges, X-Content-Type-Options,
// Content-Security-Policy and Cache-Control, in that order: the headers of
// every answer that carries file bytes.
std::vector<Header> common_headers(std::string_view media_type);

// A plain-text answer: Content-Type "text/plain; charset=utf-8" and
// X-Content-Type-Options "nosniff", the text as body.
Served plain(uint16_t status, std::string_view text);

// 405 "Attachments are only read", with Allow "GET" after the plain headers.
Served method_not_allowed();

// The status of a refused attachment lookup: 404 for ticket_not_found,
// parse_failed and not_found, 403 for permission_denied, else 500.
uint16_t status_for(ErrorCode code);

}  // namespace tarnwick::core::attachment_scheme

#endif  // TARNWICK_CORE_ATTACHMENT_SCHEME_SERVED_H_
