/*
 * Runs a table of byte strings and names through media_type and compares the answer, where an
 * empty expectation means refused. One parameterized test body serves two tables: signatures and
 * their near misses, then text and SVG. Rows pair content with a misleading name where that
 * matters, and sit just inside or outside a length or window limit. is_svg is also called directly
 * at the end, because through media_type its refusal only shows as another text type.
 */
#include "core/attachments/media_type.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace tarnwick::core::attachments {
namespace {

using namespace std::string_literals;

// An ISO base media header: box size, "ftyp", the major brand.
std::string ftyp(const std::string& brand) { return "\0\0\0\x18"s + "ftyp" + brand + "\0\0\0\0"s; }
// A RIFF header with its form type in bytes 8 to 11.
std::string riff(const std::string& form) { return "RIFF\x24\0\0\0"s + form + "fmt "; }
// `marker` placed so that it starts at byte `at`, the rest filled with x.
std::string placed(std::string head, size_t at, const std::string& marker) {
  // resize also cuts, so `at` must not be less than the length of `head` if the signature is to
  // stay whole.
  head.resize(at, 'x');
  return head + marker;
}

// `bytes` is a std::string because many rows hold NUL bytes, which the s suffix on their literals
// keeps. `label` also becomes part of the test's name through case_name, so it has to stay
// distinct within its table.
struct Case {
  const char* label;
  std::string bytes;
  std::string name;
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument lookup and prints the label for a row instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class MediaTypeTest : public ::testing::TestWithParam<Case> {};

TEST_P(MediaTypeTest, JudgesByContent) {
  const Case& c = GetParam();
  const std::optional<std::string_view> got = media_type(c.bytes, c.name);
  if (c.expected) {
    // Must stop the test here, as the next line dereferences `got`.
    ASSERT_TRUE(got.has_value()) << c.label;
    EXPECT_EQ(*got, *c.expected) << c.label;
  } else {
    // The streamed *got is evaluated only when the check fails, which is just when it holds a
    // value.
    EXPECT_FALSE(got.has_value()) << c.label << " judged as " << *got;
  }
}

// GoogleTest accepts only letters, digits and underscores in these names: "ogg theora without its
// 0x80" becomes ogg_theora_without_its_0x80. Labels that differ only in punctuation would collide.
// The cast is needed because isalnum is undefined for negative values.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.label;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Four bytes, the least that is judged as Matroska, so this constant is also a row by itself.
const std::string kMatroska = "\x1A\x45\xDF\xA3"s;
// Six bytes including a NUL; a Theora marker appended directly starts at offset 6.
const std::string kOgg = "OggS\0\x02"s;

// The window rows count to the last byte. "webm" placed at 60 fills bytes 60 to 63 and is seen
// within 64; at 61 it ends one byte too late and the file stays Matroska. The seven-byte Theora
// marker fits from 505 to 511 but not from 506, and there the answer is a refusal. Rows in plain
// ASCII, such as "%PDF-1.4" or "Rar!abc", would pass as text if their signature checks were
// dropped or moved after the text check. Headers one byte short, such as "abcdftypiso" with 11
// bytes, must fall through to text.
INSTANTIATE_TEST_SUITE_P(
    Signatures, MediaTypeTest,
    ::testing::Values(
        Case{"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "a.txt", "image/png"},
        Case{"png signature cut short is binary", "\x89PNG\r\n\x1a"s, "a.png", std::nullopt},
        Case{"jpeg", "\xFF\xD8\xFF\xE0"s, "a", "image/jpeg"}, Case{"gif87a", "GIF87a\x01\0"s, "a", "image/gif"},
        Case{"gif89a", "GIF89a"s, "a", "image/gif"},
        Case{"gif of another version is text", "GIF88a", "a", "text/plain"},
        Case{"tiff little endian", "II\x2A\0"s, "a", "image/tiff"},
        Case{"tiff big endian", "MM\0\x2A"s, "a", "image/tiff"}, Case{"avi", riff("AVI "), "a", "video/x-msvideo"},
        Case{"webp", riff("WEBP"), "a", "image/webp"},
        Case{"riff wave is refused", riff("WAVE"), "a.txt", std::nullopt},
        Case{"riff of printable bytes is still refused", "RIFFabcdWAVEfmt ", "a.txt", std::nullopt},
        Case{"riff shorter than 12 bytes is text", "RIFFabcdWAV", "a", "text/plain"},
        Case{"avi without its space", riff("AVIx"), "a", std::nullopt},
        Case{"ftyp avis", ftyp("avis"), "a", "image/avif"}, Case{"ftyp avif", ftyp("avif"), "a", "image/avif"},
        Case{"ftyp heic", ftyp("heic"), "a", "image/heic"}, Case{"ftyp heix", ftyp("heix"), "a", "image/heic"},
        Case{"ftyp mif1", ftyp("mif1"), "a", "image/heic"}, Case{"ftyp msf1", ftyp("msf1"), "a", "image/heic"},
        Case{"ftyp qt with two spaces", ftyp("qt  "), "a", "video/quicktime"},
        Case{"ftyp qt with one space is mp4", ftyp("qt x"), "a", "video/mp4"},
        Case{"ftyp 3gp4", ftyp("3gp4"), "a", "video/3gpp"}, Case{"ftyp 3gp5", ftyp("3gp5"), "a", "video/3gpp"},
        Case{"ftyp 3gp6", ftyp("3gp6"), "a", "video/3gpp"}, Case{"ftyp 3g2a", ftyp("3g2a"), "a", "video/3gpp"},
        Case{"ftyp M4A audio", ftyp("M4A "), "a", std::nullopt},
        Case{"ftyp M4B audio", ftyp("M4B "), "a", std::nullopt},
        Case{"ftyp M4P audio", ftyp("M4P "), "a", std::nullopt},
        Case{"ftyp M4A without its space is mp4", ftyp("M4AX"), "a", "video/mp4"},
        Case{"ftyp isom", ftyp("isom"), "a", "video/mp4"},
        Case{"ftyp brand case matters", ftyp("HEIC"), "a", "video/mp4"},
        Case{"ftyp header of 11 bytes is not a container", "abcdftypiso", "a", "text/plain"},
        Case{"webm marker in the header", kMatroska + "\x42\x82\x84webm"s, "a", "video/webm"},
        Case{"webm marker ending at byte 64", placed(kMatroska, 60, "webm"), "a", "video/webm"},
        Case{"webm marker crossing byte 64", placed(kMatroska, 61, "webm"), "a", "video/x-matroska"},
        Case{"matroska", kMatroska + "\x42\x82\x88matroska"s, "a", "video/x-matroska"},
        Case{"matroska of 4 bytes", kMatroska, "a", "video/x-matroska"},
        Case{"ogg theora", kOgg + "\x80theora"s, "a", "video/ogg"},
        Case{"ogg theora marker ending at byte 512", placed(kOgg, 505, "\x80theora"s), "a", "video/ogg"},
        Case{"ogg theora marker crossing byte 512", placed(kOgg, 506, "\x80theora"s), "a", std::nullopt},
        Case{"ogg vorbis", kOgg + "\x01vorbis"s, "a.ogv", std::nullopt},
        Case{"ogg theora without its 0x80", kOgg + "theora", "a", std::nullopt},
        Case{"bare OggS", "OggS", "a", std::nullopt},
        Case{"pdf whatever its name", "%PDF-1.7\n%\xE2\xE3\n"s, "scan.png", std::nullopt},
        Case{"pdf of plain ascii", "%PDF-1.4\n", "a.txt", std::nullopt},
        Case{"pdf prefix of 4 bytes is text", "%PDF", "a", "text/plain"},
        Case{"zip", "PK\x03\x04\x14\0"s, "a", std::nullopt},
        Case{"elf",
             "\x7F"
             "ELF\x02\x01"s,
             "a", std::nullopt},
        Case{"rar", "Rar!\x1A\x07\0"s, "a", std::nullopt}, Case{"rar in plain ascii", "Rar!abc", "a.txt", std::nullopt},
        Case{"mp3 with id3", "ID3\x04\0"s, "a", std::nullopt},
        Case{"id3 in plain ascii", "ID3 tag", "a.txt", std::nullopt},
        Case{"flac", "fLaC\0\0\0\x22"s, "a", std::nullopt},
        Case{"flac in plain ascii", "fLaC is a codec", "a.txt", std::nullopt}),
    case_name);

// The name matters only once the bytes are text and not SVG: "# Notes" is markdown or plain by its
// extension, while SVG content overrides "a.txt". Failed SVG readings fall back to the extension,
// so "<svg" alone in "a.xml" is text/xml. Control characters and broken UTF-8 refuse the file
// whatever its name, even "a.svg". In the non-ASCII row the letter e is written \x65, because a
// plain e after \x9F would be read as part of that escape.
INSTANTIATE_TEST_SUITE_P(
    Text, MediaTypeTest,
    ::testing::Values(
        Case{"markdown by upper case extension", "# Notes\n", "notes.MD", "text/markdown"},
        Case{"same bytes without extension", "# Notes\n", "notes", "text/plain"},
        Case{"markdown long form", "x", "a.markdown", "text/markdown"}, Case{"csv", "a,b\n", "a.csv", "text/csv"},
        Case{"tsv", "a\tb\n", "a.tsv", "text/tab-separated-values"}, Case{"htm", "<p>", "a.htm", "text/html"},
        Case{"html", "<p>", "a.HTML", "text/html"}, Case{"css", "p{}", "a.css", "text/css"},
        Case{"xml", "<a/>", "a.xml", "text/xml"}, Case{"js", "x()", "a.js", "text/javascript"},
        Case{"mjs", "x()", "a.mjs", "text/javascript"}, Case{"yml", "a: 1", "a.yml", "text/yaml"},
        Case{"yaml", "a: 1", "a.yaml", "text/yaml"}, Case{"unknown extension", "x", "a.log", "text/plain"},
        Case{"last dot decides", "x", "data.csv.txt", "text/plain"},
        Case{"name ending in a dot", "x", "a.", "text/plain"}, Case{"empty file", "", "a", "text/plain"},
        Case{"empty file keeps its extension", "", "a.csv", "text/csv"},
        Case{"tab, line feed, form feed, carriage return", "a\tb\nc\fd\re", "a", "text/plain"},
        Case{"non-ascii text", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93"s, "a", "text/plain"},
        Case{"c1 control is text", "a\xC2\x85z"s, "a", "text/plain"}, Case{"nul", "a\0b"s, "a.txt", std::nullopt},
        Case{"escape", "a\x1b[0m", "a.txt", std::nullopt}, Case{"vertical tab", "a\vb", "a.txt", std::nullopt},
        Case{"delete", "a\x7f", "a.txt", std::nullopt}, Case{"invalid utf-8", "caf\xE9", "a.txt", std::nullopt},
        Case{"utf-8 cut in a character", "caf\xC3", "a.txt", std::nullopt},
        Case{"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "a.txt", "image/svg+xml"},
        Case{"svg after declaration and comment", "<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n<svg>", "drawing",
             "image/svg+xml"},
        Case{"svg after byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<svg>"s, "a", "image/svg+xml"},
        Case{"svg after doctype", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg\n>", "a", "image/svg+xml"},
        Case{"svg after unicode white space", "\xE2\x80\xA8 <svg/>"s, "a", "image/svg+xml"},
        Case{"svg followed by no-break space", "<svg\xC2\xA0>"s, "a", "image/svg+xml"},
        Case{"letter after <svg", "<svgx>", "a.html", "text/html"}, Case{"<svg alone", "<svg", "a.xml", "text/xml"},
        Case{"svg in upper case", "<SVG>", "a", "text/plain"},
        Case{"unterminated declaration", "<?xml version=\"1.0\" <svg>", "a", "text/plain"},
        Case{"unterminated comment", "<!-- <svg> ", "a", "text/plain"},
        Case{"html doctype", "<!doctype html><svg>", "a.html", "text/html"},
        Case{"svg inside html", "<html><svg></svg></html>", "a.html", "text/html"},
        Case{"svg with an escape is binary", "<svg>\x1b", "a.svg", std::nullopt}),
    case_name);

TEST(IsSvgTest, StopsOnWhatIsLeft) {
  // Exactly four bytes after the prologue cannot hold "<svg" and an end.
  EXPECT_FALSE(is_svg("<!-- x --><svg"));
  // One character more than the line above, and the slash is a valid end of the element name.
  EXPECT_TRUE(is_svg("<!-- x --><svg/"));
  EXPECT_FALSE(is_svg(""));
  // Nothing is left once the mark is removed.
  EXPECT_FALSE(is_svg("\xEF\xBB\xBF"));
  // The doctype needs its 13 bytes with one space.
  EXPECT_FALSE(is_svg("<!doctype  svg><svg>"));
  // The doctype runs to the first ">", which here is the one closing <svg>, so no element remains
  // after it.
  EXPECT_FALSE(is_svg("<!doctype svg <svg>"));
}

}  // namespace
}  // namespace tarnwick::core::attachments
