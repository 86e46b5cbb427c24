/*
 * Exercises opening a file by path and judging its content, on real files, symlinks, directories
 * and named pipes made in a temporary directory. The first group checks open_held and the reads on
 * the HeldFile it fills in; the second checks read_and_judge, which turns a path and a given name
 * into a media type and size or into an error. Calls that meet a named pipe go through
 * without_hanging, because a blocking open there would stop the test program. The last test runs
 * the same judgement over sample files from the source tree.
 */
#include "core/attachments/held_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "core/attachments/limits.h"
#include "testing/matchers.h"
#include "testing/temp_dir.h"

namespace tarnwick::core::attachments {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;
using ::tarnwick::testing::IsOk;
using ::tarnwick::testing::TempDir;
using ::tarnwick::testing::write_file;

// The eight signature bytes alone, which media_type needs for image/png; no image data has to
// follow.
const std::string kPngHead = "\x89PNG\r\n\x1a\n"s;

// Runs `call` on another thread and fails the test if it has not returned
// within a few seconds; `unblock` is then used to release it, so a fault
// shows as a failure instead of a hung test program.
template <typename Call>
auto without_hanging(Call call, const fs::path& fifo) {
  // A future from std::async waits for its thread in its destructor, so merely giving up after the
  // timeout would still hang; the blocked call has to be released.
  auto pending = std::async(std::launch::async, call);
  if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on the named pipe " << fifo;
    // Opening the write end lets a reader stuck in open() go on, and closing it gives that reader
    // end of file. O_NONBLOCK makes this open fail at once when no reader is waiting, instead of
    // blocking in turn.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  // Waits for the released call, so the caller still gets its result after a recorded failure.
  return pending.get();
}

TEST(OpenHeldTest, OpensRegularFilesWithTheirLength) {
  TempDir dir;
  write_file(dir / "a.txt", "hello");
  std::error_code error;
  HeldFile file = open_held(dir / "a.txt", error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(file.size(), 5u);
  std::string bytes;
  // A false error code means success. The two reads show that reading continues where the last one
  // stopped and that `bytes` is replaced, not appended to: "hel", then "lo". Asking for 100 bytes
  // with two left is no error.
  EXPECT_FALSE(file.read_up_to(3, bytes));
  EXPECT_EQ(bytes, "hel");
  EXPECT_FALSE(file.read_up_to(100, bytes));
  EXPECT_EQ(bytes, "lo");
}

TEST(OpenHeldTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  write_file(dir / "target.txt", "x");
  fs::create_symlink(dir / "target.txt", dir / "link.txt");
  fs::create_directory(dir / "folder.png");
  // No writer ever opens this pipe, so a plain blocking open for reading would wait forever.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

  // The link points to a regular file and is refused all the same, with ELOOP rather than
  // kNotRegularFile.
  const struct {
    const char* name;
    std::error_code expected;
  } cases[] = {
      {"link.txt", std::error_code(ELOOP, std::system_category())},
      {"folder.png", HeldFileError::kNotRegularFile},
      {"pipe.png", HeldFileError::kNotRegularFile},
      {"missing.png", std::error_code(ENOENT, std::system_category())},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    const std::error_code error = without_hanging(
        [&] {
          std::error_code opened;
          HeldFile file = open_held(path, opened);
          EXPECT_FALSE(file.is_open()) << c.name;
          return opened;
        },
        path);
    EXPECT_EQ(error, c.expected) << c.name << ": " << error.message();
  }
  EXPECT_EQ(make_error_code(HeldFileError::kNotRegularFile).message(), "not a regular file");
}

TEST(ReadAndJudgeTest, JudgesTheFileWithinTheLimit) {
  TempDir dir;
  std::string png = kPngHead;
  // Zeros fill the file to exactly 10,000,000 bytes, the largest size taken; the signature in
  // front still decides the type.
  png.resize(kMaxAttachmentBytes, '\0');
  write_file(dir / "exact.png", png);
  const Result<JudgedFile> exact = read_and_judge(dir / "exact.png", "Exact.png");
  ASSERT_THAT(exact, IsOk());
  EXPECT_EQ(exact->media_type, "image/png");
  EXPECT_EQ(exact->size, kMaxAttachmentBytes);

  // One byte more is refused. The message rounds 10.000001 to "10.0 MB", so only the size context
  // shows by how much the limit was passed.
  png.push_back('\0');
  write_file(dir / "over.png", png);
  const Result<JudgedFile> over = read_and_judge(dir / "over.png", "Over.png");
  EXPECT_THAT(over, HasCode(ErrorCode::kTooLarge));
  EXPECT_THAT(over, HasMessage("Over.png is 10.0 MB. Attachments can be up to 10 MB."));
  EXPECT_THAT(over, HasContext("size", "10000001"));

  write_file(dir / "notes", "# plan\n");
  const Result<JudgedFile> text = read_and_judge(dir / "notes", "Plan.MD");
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(text->media_type, "text/markdown");  // the given name decides the kind of text
  EXPECT_EQ(text->size, 7u);
}

TEST(ReadAndJudgeTest, RefusesUnsupportedAndUnreadableFiles) {
  TempDir dir;
  // The content decides: PDF bytes are refused although the name ends in .png.
  write_file(dir / "scan.png", "%PDF-1.7\n");
  EXPECT_THAT(read_and_judge(dir / "scan.png", "scan.png"), HasCode(ErrorCode::kUnsupportedMediaType));
  EXPECT_THAT(read_and_judge(dir / "scan.png", "scan.png"), HasContext("fileName", "scan.png"));

  write_file(dir / "real.png", kPngHead);
  fs::create_symlink(dir / "real.png", dir / "link.png");
  const Result<JudgedFile> link = read_and_judge(dir / "link.png", "link.png");
  EXPECT_THAT(link, HasCode(ErrorCode::kIo));
  EXPECT_THAT(link, HasContext("path", (dir / "link.png").string()));
  // Only the start is compared here, while the pipe case below compares the whole text, which ends
  // in the message of kNotRegularFile.
  EXPECT_THAT(link.error().message(), ::testing::StartsWith("Reading an attachment failed for link.png."));

  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const fs::path pipe = dir / "pipe.png";
  const Result<JudgedFile> fifo = without_hanging([&] { return read_and_judge(pipe, "pipe.png"); }, pipe);
  EXPECT_THAT(fifo, HasCode(ErrorCode::kIo));
  EXPECT_THAT(fifo, HasMessage("Reading an attachment failed for pipe.png. not a regular file."));

  EXPECT_THAT(read_and_judge(dir / "gone.png", "gone.png"), HasContext("cause", "missing"));
}

TEST(ReadAndJudgeTest, JudgesSampleFiles) {
  const struct {
    const char* file;
    const char* expected;  // nullptr: refused as unsupported
  } cases[] = {
      {"pixel.png", "image/png"}, {"pixel.gif", "image/gif"}, {"drawing.svg", "image/svg+xml"},
      {"clip.ogv", "video/ogg"},  {"movie.mp4", "video/mp4"}, {"notes.MD", "text/markdown"},
      {"tone.wav", nullptr},      {"voice.ogg", nullptr},     {"report.pdf", nullptr},
      {"song.m4a", nullptr},
  };
  for (const auto& c : cases) {
    // Names the sample in each failure. The ASSERT in this loop leaves the whole test, so samples
    // after a failing one are not run.
    SCOPED_TRACE(c.file);
    const fs::path path = ::tarnwick::testing::source_path(std::string("tests/testdata/attachments/") + c.file);
    const Result<JudgedFile> judged = read_and_judge(path, c.file);
    if (c.expected == nullptr) {
      EXPECT_THAT(judged, HasCode(ErrorCode::kUnsupportedMediaType));
      continue;
    }
    ASSERT_THAT(judged, IsOk());
    EXPECT_EQ(judged->media_type, c.expected);
    // Compared with the size on disk, so a sample can be replaced without changing a number here.
    EXPECT_EQ(judged->size, fs::file_size(path));
  }
}

}  // namespace
}  // namespace tarnwick::core::attachments
