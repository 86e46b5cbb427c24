/*
 * Splits the path of an attachment request into its segments and decodes three of them into an
 * AttachmentRequest. parse_request cuts and counts on the raw text and only then calls
 * percent_decoded, so an encoded slash such as %2F stays inside its segment instead of adding one.
 * A failure of either step gives no request at all.
 */
#include "core/attachment_scheme/attachment_request.h"

#include <array>

#include "support/utf8.h"

namespace tarnwick::core::attachment_scheme {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;  // fewer than two bytes follow
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Judged on the whole result, since one character may span several escapes: %C3%A9 is valid
  // together, %C3 alone is not.
  if (!support::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<AttachmentRequest> parse_request(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);

  std::array<std::string_view, 4> segments;
  size_t count = 0;
  while (true) {
    const size_t slash = path.find('/');
    // A fifth segment is refused before it is stored, which keeps the write below inside the
    // array.
    if (count == segments.size()) return std::nullopt;
    segments[count++] = path.substr(0, slash);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (count != segments.size() || segments[2] != "attachments") return std::nullopt;

  std::optional<std::string> project_id = percent_decoded(segments[0]);
  std::optional<std::string> ticket_key = percent_decoded(segments[1]);
  std::optional<std::string> file = percent_decoded(segments[3]);
  if (!project_id || !ticket_key || !file || project_id->empty() || ticket_key->empty() || file->empty()) {
    return std::nullopt;
  }
  return AttachmentRequest{std::move(*project_id), std::move(*ticket_key), "attachments/" + *file};
}

}  // namespace tarnwick::core::attachment_scheme
