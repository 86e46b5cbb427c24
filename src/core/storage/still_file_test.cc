#include "core/storage/still_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/storage/atomic_write.h"
#include "core/storage/content_hash.h"
#include "core/storage/fault_injecting_file_system.h"
#include "core/storage/storage_test_support.h"
#include "core/storage/ticket_file.h"
#include "core/ticket/apply.h"
#include "core/ticket/edit_request.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::storage {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::read_file;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;
using test_support::entries_of;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// What a read saw, with times in milliseconds before `now` (a fixed instant
// here); the file made `born_ms_ago`, or when it was last modified, and last
// changed `changed_ms_ago` (not known when not given).
FileRead seen(uint64_t length, int64_t modified_ms_ago, int64_t folder_ms_ago, uint64_t bytes_read,
              std::optional<FileStamp> opened = std::nullopt, std::optional<int64_t> born_ms_ago = std::nullopt,
              std::optional<int64_t> changed_ms_ago = std::nullopt) {
  constexpr int64_t kNow = 1'000'000'000'000'000'000;
  FileRead read;
  read.bytes.assign(bytes_read, 'x');
  read.finished = {length, kNow - modified_ms_ago * 1'000'000};
  read.opened = opened.value_or(read.finished);
  read.folder_modified_ns = kNow - folder_ms_ago * 1'000'000;
  read.born_ns = kNow - born_ms_ago.value_or(modified_ms_ago) * 1'000'000;
  if (changed_ms_ago) read.changed_ns = kNow - *changed_ms_ago * 1'000'000;
  return read;
}

TEST(TimeUntilStill, WaitsOnlyForAFileWrittenInPlaceJustNowOrMovingWhileRead) {
  const auto now =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(1'000'000'000'000'000'000)));
  const struct {
    const char* name;
    FileRead read;
    std::chrono::milliseconds wait;
  } cases[] = {
      // Renamed into place: the folder changed at or after the file's last write.
      {"renamed into place just now", seen(10, 0, 0, 10), 0ms},
      {"renamed into place, the folder changed later", seen(10, 5, 1, 10), 0ms},
      // Written in place: the file changed after its folder.
      {"written in place just now", seen(10, 0, 60'000, 10), kStillFor},
      {"written in place 100 ms ago", seen(10, 100, 60'000, 10), kStillFor - 100ms},
      {"written in place long ago", seen(10, 60'000, 120'000, 10), 0ms},
      // Within one tick of a coarse clock, the folder's time says nothing;
      // the file's birth still does.
      {"made long ago, written in place in the tick its folder changed", seen(10, 0, 0, 10, std::nullopt, 60'000),
       kStillFor},
      {"made and written in the tick its folder changed", seen(10, 0, 0, 10, std::nullopt, 0), 0ms},
      // In a folder that keeps changing, the folder's time says nothing
      // either; whether a rename came after the last write still does.
      {"put in place 100 ms ago, written in place since, the folder changed after",
       seen(10, 10, 1, 10, std::nullopt, 100, 10), kStillFor - 10ms},
      {"written for 100 ms, then renamed into place", seen(10, 10, 1, 10, std::nullopt, 110, 9), 0ms},
      {"made, written and renamed within one tick", seen(10, 10, 1, 10, std::nullopt, 10, 10), 0ms},
      {"put in place long ago, written in place long ago", seen(10, 60'000, 1, 10, std::nullopt, 120'000, 60'000), 0ms},
      {"empty, renamed just now", seen(0, 10, 0, 0), kStillFor - 10ms},
      {"empty long ago", seen(0, 60'000, 0, 0), 0ms},
      {"a time ahead of the clock", seen(10, -60'000, 60'000, 10), 0ms},
      // Moving while read.
      {"grown while read", seen(20, 0, 0, 10, FileStamp{10, 1'000'000'000'000'000'000}), kStillFor},
      {"written to while read", seen(10, 0, 0, 10, FileStamp{10, 999'999'999'000'000'000}), kStillFor},
      {"fewer bytes read than its length", seen(20, 0, 0, 10), kStillFor},
      {"moving while read, though its time is old", seen(20, 60'000, 0, 10), 1ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(time_until_still(c.read, now), c.wait);
  }
}

// A ticket with a description, a checklist and an activity log, and the two
// pieces an editor saving it in place writes: the first ends inside the
// description, so on its own it still parses as a ticket.
class StillTicketTest : public ::testing::Test {
 protected:
  StillTicketTest() {
    whole_ = read_file(::tarnwick::testing::source_path("tests/testdata/references/collided.md"));
    const size_t cut = whole_.find("when the app restarts");
    first_ = whole_.substr(0, cut);
    second_ = whole_.substr(cut);
    write_file(dir_ / "saved", whole_);
    std::filesystem::create_directories(folder_);
    std::filesystem::rename(dir_ / "saved", target_);  // in place as this system writes it
    // Saved an hour ago, and nothing changed in its folder since.
    editor_.settled_long_ago();
  }

  // The editor's save in place: the file cut to nothing, then its pieces.
  void save_in_place(const std::string& piece) const { editor_.start(piece); }
  void append(const std::string& piece) const { editor_.append(piece); }
  void stamp(std::chrono::system_clock::time_point at) const { editor_.stamp(at); }

  TempDir dir_;
  std::filesystem::path folder_ = dir_ / "TW-12k";
  std::filesystem::path target_ = folder_ / "ticket.md";
  test_support::InPlaceSave editor_{target_};
  std::string whole_;
  std::string first_;
  std::string second_;
};

// A read right after the editor's first piece, the second landing while the
// read waits: the ticket read is the whole save.
TEST_F(StillTicketTest, ASaveInPlaceReadBetweenItsPiecesIsWaitedOut) {
  const struct {
    const char* name;
    std::string first;
  } cases[] = {{"after the first piece", first_}, {"after the file was cut to nothing", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    save_in_place(c.first);
    FaultInjectingFileSystem fs;
    int pauses = 0;
    fs.on_pause([&](std::chrono::milliseconds) {
      if (++pauses == 1) append(c.first.empty() ? whole_ : second_);
    });
    Result<TicketFile> read = read_ticket_file_to_build_on(fs, target_, "TW");
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(read->text, whole_);
    ASSERT_NE(read->parsed(), nullptr);
    EXPECT_EQ(read->parsed()->ticket.checklist.size(), 1u);
    EXPECT_GE(pauses, 1);
  }
}

// The same save met by an edit: built on the whole file, the edit keeps the
// editor's second piece and everything after it, where built on the first
// piece it would have dropped the checklist and the activity log.
TEST_F(StillTicketTest, AnEditBuiltOnASaveInPlaceKeepsAllOfIt) {
  save_in_place(first_);
  FaultInjectingFileSystem fs;
  bool appended = false;
  fs.on_pause([&](std::chrono::milliseconds) {
    if (!std::exchange(appended, true)) append(second_);
  });
  Result<TicketFile> read = read_ticket_file_to_build_on(fs, target_, "TW");
  ASSERT_THAT(read, IsOk());
  ASSERT_NE(read->parsed(), nullptr);
  ticket::TicketEdit edit;
  edit.comment = "Looked at it.";
  auto applied = read->parsed()->apply_as(edit, "2026-08-01T00:00:00.000Z", ticket::Actor::local());
  ASSERT_TRUE(applied.ok());
  ASSERT_THAT(atomic_replace_with_seams(fs, target_, applied->text, read->content_hash, {}), IsOk());
  const std::string after = read_file(target_);
  EXPECT_NE(after.find("when the app restarts. See TW-3"), std::string::npos);
  EXPECT_NE(after.find("Keep the token on disk"), std::string::npos);
  EXPECT_NE(after.find("You created this ticket"), std::string::npos);
  EXPECT_NE(after.find("Looked at it."), std::string::npos);
  EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
}

// An editor that keeps writing: the read, and the look of a replacement
// right before its exchange, refuse the file as still being written, and
// the replacement leaves it as the editor is writing it.
TEST_F(StillTicketTest, AFileStillBeingWrittenIsRefused) {
  {
    SCOPED_TRACE("a read");
    save_in_place(first_);
    FaultInjectingFileSystem fs;
    stamp(fs.now());
    editor_.keep_writing(fs);
    const Result<TicketFile> read = read_ticket_file_to_build_on(fs, target_, "TW");
    EXPECT_THAT(read, HasCode(ErrorCode::kConflict));
    EXPECT_THAT(read, HasMessage("ticket.md was being written; try again"));
    EXPECT_THAT(read, HasContext("ticketKey", "TW-12k"));
    EXPECT_THAT(read, HasContext("path", target_.string()));
    EXPECT_TRUE(!read.ok() && read.error().recoverable());
  }
  {
    SCOPED_TRACE("the look before an exchange");
    FaultInjectingFileSystem fs;
    bool started = false;
    fs.before_read([&](const std::filesystem::path&) {
      if (std::exchange(started, true)) return;
      save_in_place(whole_);
      stamp(fs.now());
    });
    editor_.keep_writing(fs);
    const Status replaced = atomic_replace_with_seams(fs, target_, "---\nmine\n---\n", content_hash(whole_), {});
    EXPECT_THAT(replaced, HasMessage("ticket.md was being written; try again"));
    EXPECT_EQ(fs.calls(FileOp::kExchange), 0);
    EXPECT_TRUE(read_file(target_).starts_with(whole_ + "more\n"));
    EXPECT_THAT(entries_of(folder_), ElementsAre("ticket.md"));
  }
}

// What this system writes appears whole, by a rename: reading it costs no
// wait, however soon after the write.
TEST_F(StillTicketTest, AFileThisSystemWroteIsReadWithoutWaiting) {
  FaultInjectingFileSystem fs;
  int pauses = 0;
  fs.on_pause([&](std::chrono::milliseconds) { ++pauses; });
  std::string expected = content_hash(whole_);
  for (int i = 0; i < 20; ++i) {
    const std::string text = whole_ + "\nround " + std::to_string(i) + "\n";
    ASSERT_THAT(atomic_replace_with_seams(fs, target_, text, expected, {}), IsOk());
    Result<TicketFile> read = read_ticket_file_to_build_on(fs, target_, "TW");
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(read->text, text);
    expected = read->content_hash;
  }
  EXPECT_EQ(pauses, 0);
}

}  // namespace
}  // namespace tarnwick::core::storage
