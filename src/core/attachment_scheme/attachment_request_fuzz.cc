// Feeds a request path and a "range" header value (the input cut at its
// first line feed) to the scheme's request reading and range choice, with a
// file size taken from the last bytes, and checks what the answers promise:
// a parsed request has non-empty, UTF-8 parts and a file under
// "attachments/"; a chosen range lies inside the file and an open-ended one
// is no longer than one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/attachment_scheme/attachment_request.h"
#include "core/attachment_scheme/byte_range.h"
#include "support/utf8.h"

namespace {

namespace scheme = tarnwick::core::attachment_scheme;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string_view path = input.substr(0, cut);
  const std::string_view range = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  if (const auto request = scheme::parse_request(path)) {
    check(!request->project_id.empty() && !request->ticket_key.empty());
    check(request->file.starts_with("attachments/") && request->file.size() > 12);
    check(tarnwick::support::is_valid_utf8(request->project_id));
    check(tarnwick::support::is_valid_utf8(request->ticket_key));
    check(tarnwick::support::is_valid_utf8(request->file));
  }
  if (const auto decoded = scheme::percent_decoded(path)) check(decoded->size() <= path.size());

  uint64_t file_size = 0;
  std::memcpy(&file_size, data + (size >= 8 ? size - 8 : 0), size >= 8 ? 8 : 0);
  for (uint64_t candidate : {file_size, file_size % 5000, uint64_t{0}, uint64_t{1000}}) {
    const scheme::RangeChoice choice = scheme::choose_range(scheme::usable_range_header(range), candidate);
    if (const auto* part = std::get_if<scheme::ByteRange>(&choice)) {
      check(part->start <= part->end && part->end < candidate);
      // The open form ("bytes=S-") is cut to one piece.
      if (tarnwick::support::trim(range).ends_with('-')) check(part->end - part->start < scheme::kOpenRangePiece);
    }
    if (std::holds_alternative<scheme::Unsatisfiable>(choice)) check(range.find("bytes=") != std::string_view::npos);
  }
  return 0;
}
