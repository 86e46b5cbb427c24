// Reading the path of a tarnwick-attachment request:
//
//   tarnwick-attachment://localhost/<projectId>/<ticketKey>/attachments/<file>
//
// and the percent-decoding the store uses for it (and for the percent-encoded
// metadata headers of attach_bytes). The decoding is our own on purpose: it
// turns no "+" into a space and refuses a stray "%" or bytes that are not
// UTF-8 instead of passing them on. Pure functions; any thread.
#ifndef TARNWICK_CORE_ATTACHMENT_SCHEME_ATTACHMENT_REQUEST_H_
#define TARNWICK_CORE_ATTACHMENT_SCHEME_ATTACHMENT_REQUEST_H_

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::core::attachment_scheme {

struct AttachmentRequest {
  std::string project_id;  // not empty
  std::string ticket_key;  // not empty
  // "attachments/" and the decoded last segment, which may hold a "/" from
  // an encoded slash; the attachment path check refuses such a name.
  std::string file;

  friend bool operator==(const AttachmentRequest&, const AttachmentRequest&) = default;
};

// Each "%" followed by two hexadecimal digits stands for that byte; every
// other byte for itself. None for a "%" without two digits after it, or when
// the decoded bytes are not UTF-8.
std::optional<std::string> percent_decoded(std::string_view text);

// The request of a path (what precedes its first "?" or "#"): "/" and exactly
// four segments, the third literally "attachments", the other three decoding
// to non-empty texts. None otherwise.
std::optional<AttachmentRequest> parse_request(std::string_view path);

}  // namespace tarnwick::core::attachment_scheme

#endif  // TARNWICK_CORE_ATTACHMENT_SCHEME_ATTACHMENT_REQUEST_H_
