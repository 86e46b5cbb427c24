// Which part of a file a "range" header asks for, as the attachment scheme
// serves it: the whole file, one range of inclusive byte positions, or
// nothing that can be met. Only one range is ever served; anything the
// scheme does not serve as asked (several ranges, other units, a malformed
// value) falls back to the whole file rather than to an error, and an
// open-ended range is cut to kOpenRangePiece bytes so that a video streams
// in bounded pieces. Pure; any thread.
#ifndef TARNWICK_CORE_ATTACHMENT_SCHEME_BYTE_RANGE_H_
#define TARNWICK_CORE_ATTACHMENT_SCHEME_BYTE_RANGE_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace tarnwick::core::attachment_scheme {

inline constexpr uint64_t kOpenRangePiece = 2'097'152;

struct WholeFile {
  friend bool operator==(const WholeFile&, const WholeFile&) = default;
};
struct ByteRange {
  uint64_t start = 0;
  uint64_t end = 0;  // inclusive, below the file's size
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};
struct Unsatisfiable {
  friend bool operator==(const Unsatisfiable&, const Unsatisfiable&) = default;
};

using RangeChoice = std::variant<WholeFile, ByteRange, Unsatisfiable>;

// The value of a request's "range" header as the scheme takes it: only a
// value of visible ASCII characters and tabs counts; any other byte makes it
// no range at all, so the whole file is sent.
std::optional<std::string_view> usable_range_header(std::optional<std::string_view> raw);

// The part of a file of `size` bytes that the range value asks for (none: no
// "range" header).
RangeChoice choose_range(std::optional<std::string_view> range, uint64_t size);

}  // namespace tarnwick::core::attachment_scheme

#endif  // TARNWICK_CORE_ATTACHMENT_SCHEME_BYTE_RANGE_H_
