/*
 * Builds the fixed parts of the scheme's answers as fresh values, with no shared state. A refused
 * method is a plain answer with one header more, while the headers for file bytes leave length and
 * range to the caller.
 */
#include "core/attachment_scheme/served.h"

namespace tarnwick::core::attachment_scheme {

std::vector<Header> common_headers(std::string_view media_type) {
  return {
      {"Content-Type", std::string(media_type)},
      {"Accept-Ranges", "bytes"},
      {"X-Content-Type-Options", "nosniff"},
      {"Content-Security-Policy", std::string(kContentSecurityPolicy)},
      // A replaced or re-attached file must never be answered from a cache.
      {"Cache-Control", "no-store"},
  };
}

Served plain(uint16_t status, std::string_view text) {
  Served served;
  served.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}};
  served.body = std::string(text);
  served.status = status;
  return served;
}

Served method_not_allowed() {
  Served served = plain(405, "Attachments are only read");
  served.headers.emplace_back("Allow", "GET");
  return served;
}

uint16_t status_for(ErrorCode code) {
  switch (code) {
    case ErrorCode::kTicketNotFound:
    case ErrorCode::kParseFailed:
    case ErrorCode::kNotFound:
      return 404;
    case ErrorCode::kPermissionDenied:
      return 403;
    // Codes without a case of their own, kIo among them, end here, so a newly added code answers
    // 500 until it is given one.
    default:
      return 500;
  }
}

}  // namespace tarnwick::core::attachment_scheme
