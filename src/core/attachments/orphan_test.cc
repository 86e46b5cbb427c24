#include "core/attachments/orphan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;

TEST(IncompleteUtf8TailTest, FindsOnlyACutCharacter) {
  const struct {
    std::string bytes;
    size_t expected;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xC3\xA9", 0},  // é complete
      {"a\xC3", 1},      // é cut after its lead
      {"a\xE2\x9C", 2},  // ✓ cut after two bytes
      {"a\xE2", 1},
      {"a\xF0\x9F\x98", 3},      // 😀 cut after three bytes
      {"a\xF0\x9F\x98\x80", 0},  // 😀 complete
      {"a\xFF", 0},              // invalid, not incomplete
      {"a\xC0", 0},              // overlong lead
      {"a\xE0\x80", 0},          // overlong second byte
      {"a\xED\xA0", 0},          // surrogate
      {"a\xF4\x90", 0},          // above U+10FFFF
      {"a\x80", 0},              // stray continuation
      {"a\x80\x80\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
}

// Exits 0 when the file is listed with size 0 and no media type, 1 when it
// is not, 2 when the user cannot be changed.
[[noreturn]] void exit_listed_empty_as_ordinary_user(const fs::path& ticket_file, const std::string& relative) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
  std::_Exit(describe_orphan(ticket_file, relative) == model::OrphanAttachment{relative, 0, std::nullopt} ? 0 : 1);
}

class DescribeOrphanTest : public ::testing::Test {
 protected:
  DescribeOrphanTest() : ticket_file_(dir_ / "TW-1/ticket.md"), attachments_(dir_ / "TW-1/attachments") {
    fs::create_directories(attachments_);
    write_file(ticket_file_, "---\n---\n");
  }

  TempDir dir_;
  fs::path ticket_file_;
  fs::path attachments_;
};

TEST_F(DescribeOrphanTest, JudgesTheFileByItsContent) {
  write_file(attachments_ / "Photo", "\x89PNG\r\n\x1a\n"s);
  write_file(attachments_ / "notes.MD", "# notes\n");
  write_file(attachments_ / "scan.png", "%PDF-1.7\n");
  EXPECT_EQ(describe_orphan(ticket_file_, "attachments/Photo"),
            (model::OrphanAttachment{"attachments/Photo", 8, "image/png"}));
  EXPECT_EQ(describe_orphan(ticket_file_, "attachments/notes.MD"),
            (model::OrphanAttachment{"attachments/notes.MD", 8, "text/markdown"}));
  EXPECT_EQ(describe_orphan(ticket_file_, "attachments/scan.png"),
            (model::OrphanAttachment{"attachments/scan.png", 9, std::nullopt}));
}

TEST_F(DescribeOrphanTest, JudgesALongTextOnItsFirstWindow) {
  // é is cut by the end of the window: dropped, the rest is text.
  std::string text(kStrayJudgingWindow - 1, 'a');
  text += "\xC3\xA9";
  text += std::string(100'000 - text.size(), 'b');
  write_file(attachments_ / "long.txt", text);
  EXPECT_EQ(describe_orphan(ticket_file_, "attachments/long.txt"),
            (model::OrphanAttachment{"attachments/long.txt", 100'000, "text/plain"}));

  // Binary bytes beyond the window are never looked at.
  std::string late_binary(kStrayJudgingWindow, 'a');
  late_binary += "\0\x01\x02"s;
  write_file(attachments_ / "late.txt", late_binary);
  EXPECT_EQ(describe_orphan(ticket_file_, "attachments/late.txt").media_type, "text/plain");

  // A file that ends in a cut character was read whole: that is no text.
  std::string cut(kStrayJudgingWindow - 1, 'a');
  cut += "\xC3";
  write_file(attachments_ / "cut.txt", cut);
  EXPECT_EQ(describe_orphan(ticket_file_, "attachments/cut.txt"),
            (model::OrphanAttachment{"attachments/cut.txt", kStrayJudgingWindow, std::nullopt}));
}

TEST_F(DescribeOrphanTest, FilesThatCannotBeReadAreListedEmpty) {
  write_file(dir_ / "outside.png", "\x89PNG\r\n\x1a\n"s);
  fs::create_symlink(dir_ / "outside.png", attachments_ / "link.png");
  fs::create_directory(attachments_ / "folder.png");
  ASSERT_EQ(::mkfifo((attachments_ / "pipe.png").c_str(), 0600), 0);
  for (const char* relative : {"attachments/link.png", "attachments/folder.png", "attachments/pipe.png",
                               "attachments/gone.png", "attachments/../ticket.md"}) {
    EXPECT_EQ(describe_orphan(ticket_file_, relative), (model::OrphanAttachment{relative, 0, std::nullopt}));
  }
}

TEST_F(DescribeOrphanTest, FileThatCannotBeOpenedIsListedEmpty) {
  write_file(attachments_ / "locked.png", "\x89PNG\r\n\x1a\n"s);
  fs::permissions(attachments_ / "locked.png", fs::perms::none);
  for (const fs::path& folder : {dir_.path(), dir_ / "TW-1", attachments_}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  // Root opens any file, so the check runs in a child as an ordinary user.
  EXPECT_EXIT(exit_listed_empty_as_ordinary_user(ticket_file_, "attachments/locked.png"), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
}  // namespace tarnwick::core::attachments
