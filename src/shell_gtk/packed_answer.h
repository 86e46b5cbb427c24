// Large answers packed for the web view. WebKitGTK hands a scheme answer to
// the page in pieces of 8 KiB, each a message of its own between the two
// processes, and on a virtual machine a piece costs most of a millisecond:
// the snapshot of a project of 10,000 tickets (6 MB) took over half a second
// to arrive. An answer that large goes as one LZ4 block instead, a fifth of
// its size or less, which the host script unpacks in a few milliseconds.
//
// The packed answer keeps its status and media type and carries the header
// X-Tarnwick-Packed: "lz4 <length of the text>"; the host script gives the
// page the text, as if it had come whole. Small answers, and any the block
// would not make much smaller, go as they are.
#ifndef TARNWICK_SHELL_GTK_PACKED_ANSWER_H_
#define TARNWICK_SHELL_GTK_PACKED_ANSWER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::shell {

inline constexpr char kPackedHeader[] = "X-Tarnwick-Packed";
// Below this an answer is a few pieces, not worth packing.
inline constexpr size_t kPackFrom = 64 * 1024;

struct PackedBody {
  std::string block;   // the LZ4 block
  std::string header;  // the value of kPackedHeader
};

// The body packed, or nothing when it goes as it is: shorter than kPackFrom,
// longer than one block can hold, or not at least a quarter smaller packed.
std::optional<PackedBody> pack_answer_body(std::string_view body);

}  // namespace tarnwick::shell

#endif  // TARNWICK_SHELL_GTK_PACKED_ANSWER_H_
