/*
 * Checks the naming functions with tables of input and expected output, from the name shown to a
 * reader, through the name stored on disk and the Markdown link, to the decision whether a file
 * may be opened. sanitized_name starts from display_name, so the first table's rules also hold for
 * the stored names. One test checks the shape of awkward names instead of exact results. No file
 * is touched; the paths are plain text.
 */
#include "core/attachments/file_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "testing/matchers.h"

namespace tarnwick::core::attachments {
namespace {

using namespace std::string_literals;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;

// The steps run in order: cut after the last slash of either kind, replace bad UTF-8, drop control
// characters, trim. Trimming has to come last: in "  \x01 inner \x01 " the control characters
// shield inner spaces until they are gone. Of an escape sequence only the ESC byte goes, so "[1m"
// stays.
TEST(DisplayNameTest, KeepsTheLastComponentCleaned) {
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"photo.png", "photo.png"},
      {"/Users/ana/Desktop/photo.png", "photo.png"},
      {"C:\\Users\\ana\\photo.png", "photo.png"},
      {"mixed/sep\\arators.txt", "arators.txt"},
      {"folder/", "file"},
      {"   ", "file"},
      {"", "file"},
      {"\xE2\x80\x83 spaced name.md \xC2\xA0"s, "spaced name.md"},
      {"tab\tand\nnew\rline.txt", "tabandnewline.txt"},
      {"esc\x1b[1m.txt", "esc[1m.txt"},
      {"c1\xC2\x85\xC2\x9F.txt"s, "c1.txt"},
      {"\x01\x02\x7F"s, "file"},
      {"  \x01 inner \x01 "s, "inner"},
      {"bad\xFFutf8.txt", "bad\xEF\xBF\xBDutf8.txt"},
      {"Über Plan.pdf", "Über Plan.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(c.name), c.expected) << c.name;
}

// Stem and extension are cleaned apart. In "photo.ÜB" the extension becomes "-b" and then "b"; in
// "photo.---" nothing is left of it, so the dot goes too. With 79 letters and "-b" the stem has 81
// bytes; the cut to 80 leaves a final "-", and trimming it gives 79.
TEST(SanitizedNameTest, StoresSafeLowerCaseNames) {
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Screen Shot 2024-05-01 at 10.00.00.PNG", "screen-shot-2024-05-01-at-10.00.00.png"},
      {"Über Plan.pdf", "ber-plan.pdf"},
      {"...", "file"},
      {".profile", "profile"},
      {"..env", "env"},
      {"a..b", "a.b"},
      {"v1.2..3", "v1.2.3"},
      {"--a--.TXT", "a.txt"},
      {"a - b  (c).md", "a-b-c.md"},
      {"snake_case_1.txt", "snake_case_1.txt"},
      {"éé.png", "file.png"},
      {"photo.", "photo"},
      {"photo.---", "photo"},
      {"photo.ÜB", "photo.b"},
      {"photo.tar.gz", "photo.tar.gz"},
      {"trailing dot..png", "trailing-dot.png"},
      {"dir/Sub Dir/Report.CSV", "report.csv"},
      {"", "file"},
      {"\xE2\x80\x83", "file"},
      {std::string(100, 'a') + ".png", std::string(80, 'a') + ".png"},
      // The cut leaves a "-" or "." at the end, which goes again.
      {std::string(79, 'a') + "-b.png", std::string(79, 'a') + ".png"},
      {std::string(79, 'a') + "..b.png", std::string(79, 'a') + ".png"},
      // The extension is never shortened.
      {"a." + std::string(90, 'x'), "a." + std::string(90, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitized_name(c.name), c.expected) << c.name;
}

// For example, "(1).(2).(3)" splits at its last dot and becomes "1-.-2.3", while "-.-.-" has
// nothing usable and becomes "file".
TEST(SanitizedNameTest, ShapeHoldsForAwkwardNames) {
  const std::string names[] = {
      "-.-.-",
      ". .",
      "-",
      "..",
      "a.-",
      "-.a",
      "☃.☃",
      "x" + std::string(200, '-') + "y.z",
      std::string(81, '.') + "a",
      "name\x01.\x02png",
      "(1).(2).(3)",
      "a/b\\..\\c.d",
  };
  for (const std::string& name : names) {
    const std::string stored = sanitized_name(name);
    SCOPED_TRACE(name + " -> " + stored);
    // Has to stop the test, because front() and back() are undefined on an empty string.
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.front(), '-');
    EXPECT_NE(stored.front(), '.');
    EXPECT_NE(stored.back(), '-');
    EXPECT_NE(stored.back(), '.');
    EXPECT_EQ(stored.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.-"), std::string::npos);
    // The index of the last dot equals the number of bytes before it, which is the stem's length
    // when an extension follows; without a dot the whole name is the stem.
    const size_t dot = stored.rfind('.');
    EXPECT_LE(dot == std::string::npos ? stored.size() : dot, kMaxStoredStemBytes + 1);
  }
}

// Brackets and backslashes in the name are escaped. A destination with a space or parentheses goes
// in angle brackets, since a space would end a bare one.
TEST(MarkdownLinkTest, EscapesNameAndDestination) {
  const struct {
    const char* name;
    const char* file;
    const char* expected;
  } cases[] = {
      {"photo.png", "attachments/photo.png", "[photo.png](./attachments/photo.png)"},
      {"Shot [1].png", "attachments/shot-1.png", "[Shot \\[1\\].png](./attachments/shot-1.png)"},
      {"a\\b", "attachments/a b.png", "[a\\\\b](<./attachments/a b.png>)"},
      {"x", "attachments/(x).png", "[x](<./attachments/(x).png>)"},
  };
  for (const auto& c : cases) {
    // The link is made from the name and file alone, so the other fields keep their defaults.
    ticket::Attachment attachment;
    attachment.name = c.name;
    attachment.file = c.file;
    EXPECT_EQ(markdown_link(attachment), c.expected) << c.name;
  }
}

// Only the text after the last dot counts, so "a.png.sh" is refused. ".png" passes because no stem
// is required here, unlike in sanitized_name, which sees no extension there.
TEST(OpensByNameTest, ChecksTheExtension) {
  const struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"clip.MOV", true}, {"photo.png", true},  {"notes.Markdown", true},
      {"a.3g2", true},    {"config.ini", true}, {"x.tar.patch", true},
      {"README", false},  {"photo.", false},    {"script.command", false},
      {"app.exe", false}, {"svg.svg", false},   {"page.html", false},
      {".png", true},     {"png", false},       {"a.png.sh", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_by_name(c.name), c.expected) << c.name;
}

TEST(OpenableTest, RefusesNamesThatMightRun) {
  // The path comes back unchanged, and the file need not exist because only the name is judged.
  EXPECT_EQ(*openable("/t/attachments/clip.mov", "clip.mov", "Clip.MOV"), "/t/attachments/clip.mov");

  // The checked name decides and goes into the error's context; the shown name appears only in the
  // message.
  const Result<std::filesystem::path> refused = openable("/t/attachments/run.command", "run.command", "Run Me");
  EXPECT_THAT(refused, HasCode(ErrorCode::kUnsupportedMediaType));
  EXPECT_THAT(refused, HasMessage("Run Me isn\u2019t opened from Tarnwick, because macOS might run a file with that "
                                  "name rather than show it. Use Show in Finder instead."));
  EXPECT_THAT(refused, HasContext("file", "run.command"));
  EXPECT_TRUE(refused.error().recoverable());
}

}  // namespace
}  // namespace tarnwick::core::attachments
