/*
 * Judges bytes in a fixed order: binary signatures first, then whether the rest is text, then SVG,
 * and last the extension of the name. Containers such as RIFF, ISO media, Matroska and Ogg are
 * looked into further, since the same signature can hold both attached and refused kinds. Refused
 * formats return nothing at once rather than falling through, because some of their headers are
 * printable and would pass as text.
 */
#include "core/attachments/media_type.h"

#include <algorithm>
#include <cstddef>

#include "support/ascii.h"
#include "support/utf8.h"

namespace tarnwick::core::attachments {
namespace {

using namespace std::string_view_literals;

// substr stops at the end of `bytes`, so input shorter than the prefix compares unequal.
bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Whether `needle` lies wholly within the first `window` bytes.
bool occurs_within(std::string_view bytes, size_t window, std::string_view needle) {
  // The end of the needle counts too: "webm" in a window of 64 may start at offset 60 at the
  // latest.
  return bytes.substr(0, std::min(bytes.size(), window)).find(needle) != std::string_view::npos;
}

// Folds only `text`; `lower` must already be in lower case or nothing matches.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (support::ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// The result of an ISO base media file (bytes 4 to 7 "ftyp") by its major
// brand. Audio-only brands are not attached.
std::optional<std::string_view> by_brand(std::string_view brand) {
  // Brands are compared with their case and padding spaces, so "HEIC" or "qt x" falls through to
  // the video/mp4 given for unlisted brands.
  if (brand == "avis" || brand == "avif") return "image/avif"sv;
  if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1") return "image/heic"sv;
  if (brand == "qt  ") return "video/quicktime"sv;
  if (brand == "3gp4" || brand == "3gp5" || brand == "3gp6" || brand == "3g2a") return "video/3gpp"sv;
  if (brand == "M4A " || brand == "M4B " || brand == "M4P ") return std::nullopt;
  return "video/mp4"sv;
}

// Text is valid UTF-8 without NUL and without the C0 controls other than
// tab, line feed, form feed and carriage return, and without DEL. C1
// controls are characters like any other here.
bool is_text(std::string_view bytes) {
  if (!support::is_valid_utf8(bytes)) return false;
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x7F) return false;
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') return false;
  }
  return true;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Extensions here must be in lower case, as only the file name is folded when compared.
constexpr ExtensionType kTextTypes[] = {
    {"md", "text/markdown"},   {"markdown", "text/markdown"},
    {"csv", "text/csv"},       {"tsv", "text/tab-separated-values"},
    {"htm", "text/html"},      {"html", "text/html"},
    {"css", "text/css"},       {"xml", "text/xml"},
    {"js", "text/javascript"}, {"mjs", "text/javascript"},
    {"yml", "text/yaml"},      {"yaml", "text/yaml"},
};

std::string_view text_type_by_name(std::string_view name) {
  // The last dot counts: "data.csv.txt" is looked up as "txt" and becomes text/plain, ".md" gives
  // markdown, and "a." has an empty extension that matches no entry.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/plain";
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& entry : kTextTypes) {
    if (equals_ascii_lower(extension, entry.extension)) return entry.type;
  }
  return "text/plain";
}

// Drops leading Unicode White_Space.
std::string_view skip_white_space(std::string_view text) { return support::trim_start(text); }

}  // namespace

std::optional<std::string_view> media_type(std::string_view bytes, std::string_view name) {
  const size_t n = bytes.size();
  if (n >= 8 && starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png"sv;
  if (n >= 3 && starts_with(bytes, "\xFF\xD8\xFF"sv)) return "image/jpeg"sv;
  if (n >= 6 && (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a"))) return "image/gif"sv;
  // The sv suffix keeps the NUL bytes; as a plain C string the first pattern would end after three
  // bytes.
  if (n >= 4 && (starts_with(bytes, "II\x2A\x00"sv) || starts_with(bytes, "MM\x00\x2A"sv))) return "image/tiff"sv;
  // A form type needs bytes 8 to 11, so a shorter input starting with "RIFF" goes on to the text
  // check.
  if (n >= 12 && starts_with(bytes, "RIFF")) {
    const std::string_view form = bytes.substr(8, 4);
    if (form == "AVI ") return "video/x-msvideo"sv;
    if (form == "WEBP") return "image/webp"sv;
    return std::nullopt;  // WAV and other RIFF forms are not attached, and are not text either.
  }
  if (n >= 12 && bytes.substr(4, 4) == "ftyp") return by_brand(bytes.substr(8, 4));
  if (n >= 4 && starts_with(bytes, "\x1A\x45\xDF\xA3"sv)) {
    return occurs_within(bytes, 64, "webm") ? "video/webm"sv : "video/x-matroska"sv;
  }
  if (n >= 4 && starts_with(bytes, "OggS")) {
    // Only Ogg with a Theora stream is video; Ogg audio is refused.
    if (n >= 7 && occurs_within(bytes, 512, "\x80theora"sv)) return "video/ogg"sv;
    return std::nullopt;
  }
  if (n >= 5 && starts_with(bytes, "%PDF-")) return std::nullopt;
  // "\x7F" stands apart from "ELF" because a hex escape would take the E as another digit.
  if (n >= 4 && (starts_with(bytes, "PK\x03\x04"sv) ||
                 starts_with(bytes,
                             "\x7F"
                             "ELF"sv) ||
                 starts_with(bytes, "Rar!"))) {
    return std::nullopt;
  }
  if (n >= 3 && starts_with(bytes, "ID3")) return std::nullopt;
  if (n >= 4 && starts_with(bytes, "fLaC")) return std::nullopt;

  if (!is_text(bytes)) return std::nullopt;
  // Comes after is_text, so markup with a control character is refused, and before the name, so
  // SVG content in "a.txt" is still image/svg+xml.
  if (is_svg(bytes)) return "image/svg+xml"sv;
  return text_type_by_name(name);
}

bool is_svg(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (starts_with(text, kBom)) text.remove_prefix(kBom.size());
  while (true) {
    text = skip_white_space(text);
    // "<svg" needs one more character after it. Each round also removes at least a terminator, so
    // the loop ends here at the latest.
    if (text.size() <= 4) return false;
    std::string_view skip_to;
    if (starts_with(text, "<?xml")) {
      skip_to = "?>";
    } else if (starts_with(text, "<!--")) {
      skip_to = "-->";
    } else if (text.size() >= 13 && equals_ascii_lower(text.substr(0, 13), "<!doctype svg")) {
      skip_to = ">";
    } else {
      if (!starts_with(text, "<svg")) return false;
      size_t pos = 4;
      // Decodes a whole code point, since the white space after "<svg" may take several bytes,
      // such as U+00A0. "<svgx>" fails on the x.
      const std::optional<char32_t> next = support::decode_at(text, pos);
      return next && (support::is_white_space(*next) || *next == U'>' || *next == U'/');
    }
    const size_t end = text.find(skip_to);
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + skip_to.size());
  }
}

}  // namespace tarnwick::core::attachments
