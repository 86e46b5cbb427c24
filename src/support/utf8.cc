/*
 * Decodes, checks, repairs, counts and trims UTF-8 held in plain byte strings. decode_at is the
 * strict gate that validation, lossy repair and both trims go through, so they agree on which
 * bytes are valid. append_utf8 and scalar_count check nothing and rely on the caller for sound
 * input.
 */
#include "support/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarnwick::support {

std::optional<char32_t> decode_at(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t length;
  char32_t c;
  char32_t min;
  // C0 and C1 could only start overlong two-byte forms, and F5 and above would exceed U+10FFFF, so
  // neither falls in a lead range.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // The minimum for the length catches the remaining overlongs: E0 80 80 decodes to 0, below
  // 0x800, and is refused.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  // The position moves only on success; to_utf8_lossy and trim_end measure the sequence by it.
  pos += length;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // Runs of ASCII, which is most of every ticket file, eight bytes a look.
    while (pos + 8 <= text.size()) {
      uint64_t eight;
      // Copying avoids an unaligned read. Byte order does not matter, as the mask tests the top
      // bit of each byte alike.
      std::memcpy(&eight, text.data() + pos, sizeof eight);
      if ((eight & 0x8080808080808080ULL) != 0) break;
      pos += 8;
    }
    if (pos >= text.size()) break;
    // Reached with fewer than eight bytes left or a non-ASCII byte among the next eight, so ASCII
    // before it goes one at a time.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!decode_at(text, pos)) return false;
  }
  return true;
}

// Does not check its argument: a surrogate would be written as bytes that decode_at refuses.
// U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t start = pos;
    if (auto c = decode_at(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
      continue;
    }
    // Skip the maximal prefix of a valid sequence, at least one byte.
    size_t skip = 1;
    const unsigned char b0 = static_cast<unsigned char>(bytes[start]);
    size_t expected = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 1;
    while (skip < expected && start + skip < bytes.size()) {
      const unsigned char b = static_cast<unsigned char>(bytes[start + skip]);
      if ((b & 0xC0) != 0x80) break;
      if (skip == 1) {
        // Applies the limits a few leads put on their second byte, so ED A0 80 gives three
        // replacement characters, while a cut E2 82 gives one.
        if ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) || (b0 == 0xF0 && b < 0x90) ||
            (b0 == 0xF4 && b > 0x8F)) {
          break;
        }
      }
      ++skip;
    }
    out += "\xEF\xBF\xBD";
    pos = start + skip;
  }
  return out;
}

size_t scalar_count(std::string_view text) {
  size_t count = 0;
  for (char ch : text) {
    // Counts the bytes that are not continuation bytes: C3 A9 adds one.
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool is_white_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Unicode white space among the ASCII characters: tab to carriage return,
// and the space.
bool is_ascii_white_space(unsigned char c) { return (c >= 9 && c <= 13) || c == 0x20; }

}  // namespace

std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (const auto b = static_cast<unsigned char>(text[pos]); b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      ++pos;
      continue;
    }
    // Decodes on a copy, because decode_at also advances past a character that is not white space
    // and must be kept.
    size_t next = pos;
    auto c = decode_at(text, next);
    if (!c || !is_white_space(*c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    if (const auto b = static_cast<unsigned char>(text[end - 1]); b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      --end;
      continue;
    }
    // Find the start of the last scalar value.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t pos = start;
    auto c = decode_at(text, pos);
    // The decoded sequence must end exactly at the end: in C2 A0 80 the decoder stops before the
    // stray 80, so nothing is stripped.
    if (!c || pos != end || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace tarnwick::support
