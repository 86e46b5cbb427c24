/*
 * Packs a large body into one LZ4 block and records its unpacked byte count in the header value,
 * or returns nothing when the body should go plain.
 */
#include "shell_gtk/packed_answer.h"

#include <lz4.h>

#include <utility>

namespace tarnwick::shell {

std::optional<PackedBody> pack_answer_body(std::string_view body) {
  if (body.size() < kPackFrom || body.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return std::nullopt;
  const int length = static_cast<int>(body.size());
  std::string block(static_cast<size_t>(LZ4_compressBound(length)), '\0');
  const int packed = LZ4_compress_default(body.data(), block.data(), length, static_cast<int>(block.size()));
  // Packing must save a quarter: a body of 65,536 bytes needs a block of at most 49,152.
  if (packed <= 0 || static_cast<size_t>(packed) > body.size() / 4 * 3) return std::nullopt;
  block.resize(static_cast<size_t>(packed));
  return PackedBody{std::move(block), "lz4 " + std::to_string(body.size())};
}

}  // namespace tarnwick::shell
