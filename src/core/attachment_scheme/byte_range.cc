/*
 * Turns a range header value and a file size into one of three answers. usable_range_header drops
 * a value with unfit bytes, and choose_range reads a value as start and end, start alone, or end
 * alone, where end alone means that many last bytes. A value that does not parse gives the whole
 * file; Unsatisfiable is left for a well-formed range that holds no byte of the file.
 */
#include "core/attachment_scheme/byte_range.h"

#include <algorithm>

#include "support/decimal.h"
#include "support/utf8.h"

namespace tarnwick::core::attachment_scheme {

std::optional<std::string_view> usable_range_header(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  for (char c : *raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  return raw;
}

RangeChoice choose_range(std::optional<std::string_view> range, uint64_t size) {
  if (!range) return WholeFile{};
  std::string_view value = support::trim(*range);
  constexpr std::string_view kUnit = "bytes=";
  if (!value.starts_with(kUnit)) return WholeFile{};
  value.remove_prefix(kUnit.size());
  if (value.find(',') != std::string_view::npos) return WholeFile{};
  value = support::trim(value);
  const size_t dash = value.find('-');
  if (dash == std::string_view::npos) return WholeFile{};
  const std::string_view start_text = support::trim(value.substr(0, dash));
  const std::string_view end_text = support::trim(value.substr(dash + 1));

  if (!start_text.empty() && !end_text.empty()) {
    const std::optional<uint64_t> start = support::parse_unsigned_decimal(start_text);
    const std::optional<uint64_t> end = support::parse_unsigned_decimal(end_text);
    if (!start || !end || *end < *start) return WholeFile{};
    if (*start >= size) return Unsatisfiable{};
    // size is at least 1 here, as a start below it was just required, so size - 1 cannot wrap.
    return ByteRange{*start, std::min(*end, size - 1)};
  }
  if (!start_text.empty()) {
    const std::optional<uint64_t> start = support::parse_unsigned_decimal(start_text);
    if (!start) return WholeFile{};
    if (*start >= size) return Unsatisfiable{};
    // start < size, so the sum below cannot pass size by more than a piece.
    const uint64_t stop = size - *start > kOpenRangePiece ? *start + kOpenRangePiece : size;
    return ByteRange{*start, stop - 1};
  }
  if (!end_text.empty()) {
    const std::optional<uint64_t> last = support::parse_unsigned_decimal(end_text);
    if (!last) return WholeFile{};
    if (size == 0 || *last == 0) return Unsatisfiable{};
    // Of 1000 bytes, -100 gives 900 to 999; -5000 asks for more than there is and gives 0 to 999.
    return ByteRange{*last >= size ? 0 : size - *last, size - 1};
  }
  return WholeFile{};
}

}  // namespace tarnwick::core::attachment_scheme
