/*
 * Requests attachments from a real project folder on disk and compares status, headers and body
 * with exact values. The fixture lays out one ticket whose records and files differ in places, and
 * its helper passes a request path through parse_request into serve. The unreadable-file test
 * calls serve from a forked child instead, since its result depends on the user it runs as. The
 * last test needs no folder and checks the ready-made answers and the status mapping directly.
 */
#include "core/attachment_scheme/serve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tarnwick::core::attachment_scheme {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// The id ends in n, so 1 to 9 give eight digits (3 makes att_00000003). The size is 1 for every
// file; the 1000 bytes expected of photo.png therefore come from the file, not from its record.
std::string attachment_record(int n, std::string_view file, std::string_view media_type) {
  std::string text = "<!-- tarnwick:attachment\nid: att_0000000" + std::to_string(n) + "\nfile: attachments/";
  text.append(file).append("\nname: ").append(file).append("\nmedia_type: ").append(media_type);
  text += "\nsize: 1\nadded_at: 2026-07-21T09:00:00.000Z\nadded_by:\n  type: human\n  id: local\n-->\n[";
  text.append(file).append("](./attachments/").append(file).append(")\n<!-- /tarnwick:attachment -->\n\n");
  return text;
}

// Bytes that differ from position to position, so a wrong slice shows.
std::string pattern(size_t size) {
  // The step of 7 alone would repeat after 256 positions; i / 251 breaks that. Byte 0 is 0, while
  // byte 256 is (1792 + 1) & 0xFF = 1, so a slice taken 256 bytes off does not match.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path ticket = dir_.path() / ".tarnwick" / "tickets" / "TW-1";
    std::string text =
        "---\nformat: tarnwick.ticket/v1\nid: 5d0c1c52-6f0e-4b8e-9a43-2f6a4c1f0b11\nkey: TW-1\ntitle: Photos\n"
        "status: todo\npriority: none\ncreated_at: 2026-07-20T08:00:00.000Z\nupdated_at: 2026-07-20T08:00:00.000Z\n"
        "---\n## Attachments\n\n";
    // Every name here is registered, but gone.png gets no file below, and link.png and pipe.png
    // become something other than a regular file. In reverse, stray.png gets a file but no record.
    const struct {
      const char* file;
      const char* media_type;
    } records[] = {{"photo.png", "image/png"},        {"clip.mp4", "video/mp4"},        {"notes.txt", "text/plain"},
                   {"report.pdf", "application/pdf"}, {"drawing.svg", "image/svg+xml"}, {"gone.png", "image/png"},
                   {"link.png", "image/png"},         {"pipe.png", "image/png"},        {"empty.png", "image/png"}};
    int n = 1;
    for (const auto& record : records) text += attachment_record(n++, record.file, record.media_type);
    testing::write_file(ticket / "ticket.md", text);
    attachments_ = ticket / "attachments";
    photo_ = pattern(1000);
    testing::write_file(attachments_ / "photo.png", photo_);
    testing::write_file(attachments_ / "notes.txt", "notes");
    testing::write_file(attachments_ / "report.pdf", "%PDF-1.4");
    testing::write_file(attachments_ / "drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    testing::write_file(attachments_ / "stray.png", "stray");
    testing::write_file(attachments_ / "empty.png", "");
    testing::write_file(attachments_ / "clip.mp4", "");
    // Growing the file adds zero bytes without writing ten million of them, so the video test
    // compares sizes and ranges but no pattern.
    std::filesystem::resize_file(attachments_ / "clip.mp4", 10'000'000);
    std::filesystem::create_symlink("photo.png", attachments_ / "link.png");
    // Nothing writes to this pipe, so a plain blocking open for reading would hang the test rather
    // than fail it.
    ASSERT_EQ(::mkfifo((attachments_ / "pipe.png").c_str(), 0644), 0);
  }

  // A path that parse_request rejects is recorded as a failure but still yields a Served, whose
  // default status is 200.
  Served get(std::string_view path, std::optional<std::string_view> range = std::nullopt) {
    const std::optional<AttachmentRequest> request = parse_request(path);
    if (!request) {
      ADD_FAILURE() << "not a request: " << path;
      return {};
    }
    return serve(dir_.path(), "TW", *request, range);
  }

  static std::string header(const Served& served, std::string_view name) {
    for (const auto& [key, value] : served.headers) {
      if (key == name) return value;
    }
    return "(absent)";
  }

  testing::TempDir dir_;
  std::filesystem::path attachments_;
  std::string photo_;
};

TEST_F(ServeTest, AWholeImageComesWithTheFixedHeadersInOrder) {
  for (std::string_view path : {"/p1/TW-1/attachments/photo.png", "/p1/TW-1/attachments/photo.png?x=1#y"}) {
    const Served served = get(path);
    EXPECT_EQ(served.status, 200);
    EXPECT_THAT(served.headers,
                ElementsAre(Pair("Content-Type", "image/png"), Pair("Accept-Ranges", "bytes"),
                            Pair("X-Content-Type-Options", "nosniff"),
                            Pair("Content-Security-Policy",
                                 "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; sandbox"),
                            Pair("Cache-Control", "no-store"), Pair("Content-Length", "1000")));
    EXPECT_EQ(served.body, photo_);
  }
  const Served svg = get("/p1/TW-1/attachments/drawing.svg");
  EXPECT_EQ(svg.status, 200);
  EXPECT_EQ(header(svg, "Content-Type"), "image/svg+xml");
  const Served empty = get("/p1/TW-1/attachments/empty.png");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(header(empty, "Content-Length"), "0");
}

TEST_F(ServeTest, OneRangeIsServedPartiallyAndOthersFallBack) {
  // The file has positions 0 to 999. An end past the file is cut back (900-2000 gives 900-999),
  // and a suffix counts from the end (-100 starts at 1000 - 100 = 900). A reversed, multiple or
  // malformed range, or another unit, is ignored and the whole file comes with 200.
  const struct {
    const char* range;
    uint16_t status;
    size_t start;
    size_t length;
    const char* content_range;
  } cases[] = {
      {"bytes=0-99", 206, 0, 100, "bytes 0-99/1000"},
      {"bytes=900-2000", 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=-100", 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=500-", 206, 500, 500, "bytes 500-999/1000"},
      {"bytes=5-3", 200, 0, 1000, "(absent)"},
      {"bytes=0-1,5-9", 200, 0, 1000, "(absent)"},
      {"bytes=x-", 200, 0, 1000, "(absent)"},
      {"items=0-9", 200, 0, 1000, "(absent)"},
  };
  for (const auto& c : cases) {
    const Served served = get("/p1/TW-1/attachments/photo.png", c.range);
    EXPECT_EQ(served.status, c.status) << c.range;
    EXPECT_EQ(served.body, photo_.substr(c.start, c.length)) << c.range;
    EXPECT_EQ(header(served, "Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_EQ(header(served, "Content-Range"), c.content_range) << c.range;
  }
  const Served partial = get("/p1/TW-1/attachments/photo.png", "bytes=0-99");
  // Five common headers come first, so Content-Length is at index 5 and Content-Range at 6.
  ASSERT_EQ(partial.headers.size(), 7u);
  EXPECT_EQ(partial.headers[5].first, "Content-Length");
  EXPECT_EQ(partial.headers[6].first, "Content-Range");
}

TEST_F(ServeTest, ARangeThatCannotBeMetGets416WithTheSize) {
  // The first and third start one past the last byte, 999, and the second asks for the last zero
  // bytes; none of them selects anything.
  for (const char* range : {"bytes=1000-", "bytes=-0", "bytes=1000-1200"}) {
    const Served served = get("/p1/TW-1/attachments/photo.png", range);
    EXPECT_EQ(served.status, 416) << range;
    EXPECT_THAT(served.headers, ElementsAre(Pair("Content-Range", "bytes */1000"), Pair("Accept-Ranges", "bytes")));
    EXPECT_EQ(served.body, "");
  }
  // An empty file has no last byte to give, so a suffix range fails here although the same file
  // without a range is 200.
  EXPECT_EQ(get("/p1/TW-1/attachments/empty.png", "bytes=-1").status, 416);
}

TEST_F(ServeTest, AnOpenRangeOfAVideoComesInPiecesOfTwoMebibytes) {
  // Two mebibytes are 2 * 1024 * 1024 = 2097152 bytes, so the first piece ends at 2097151 although
  // the request left the end open.
  const Served served = get("/p1/TW-1/attachments/clip.mp4", "bytes=0-");
  EXPECT_EQ(served.status, 206);
  EXPECT_EQ(header(served, "Content-Type"), "video/mp4");
  EXPECT_EQ(header(served, "Content-Range"), "bytes 0-2097151/10000000");
  EXPECT_EQ(served.body.size(), 2'097'152u);
  const Served last = get("/p1/TW-1/attachments/clip.mp4", "bytes=9000000-");
  EXPECT_EQ(header(last, "Content-Range"), "bytes 9000000-9999999/10000000");
}

TEST_F(ServeTest, RefusalsAnswerWithTheirStatusAndMessage) {
  // notes.txt and report.pdf are registered and present, so only their type refuses them. The %2F
  // is decoded before the name is checked, as the plain slash in the message shows, and gives 403
  // although ticket.md exists.
  const struct {
    const char* path;
    uint16_t status;
    const char* text;
  } cases[] = {
      {"/p1/TW-1/attachments/notes.txt", 415, "attachments/notes.txt is not an image or a video"},
      {"/p1/TW-1/attachments/report.pdf", 415, "attachments/report.pdf is not an image or a video"},
      {"/p1/TW-1/attachments/stray.png", 404, "attachments/stray.png is not registered in TW-1"},
      {"/p1/TW-1/attachments/gone.png", 404, "attachments/gone.png is no longer in this ticket's attachments folder"},
      {"/p1/TW-1/attachments/..%2Fticket.md", 403,
       "attachments/../ticket.md is not a file directly inside this ticket's attachments folder"},
      {"/p1/TW-1/attachments/link.png", 403,
       "attachments/link.png is a link or a folder, not a file this ticket holds"},
      {"/p1/TW-1/attachments/pipe.png", 403,
       "attachments/pipe.png is a link or a folder, not a file this ticket holds"},
  };
  for (const auto& c : cases) {
    const Served served = get(c.path);
    EXPECT_EQ(served.status, c.status) << c.path;
    EXPECT_EQ(served.body, c.text) << c.path;
    EXPECT_THAT(served.headers, ElementsAre(Pair("Content-Type", "text/plain; charset=utf-8"),
                                            Pair("X-Content-Type-Options", "nosniff")))
        << c.path;
  }
  EXPECT_EQ(get("/p1/TW-9/attachments/photo.png").status, 404);
  EXPECT_EQ(get("/p1/tw-1/attachments/photo.png").status, 403);  // a key outside the grammar
}

TEST_F(ServeTest, AFileThatCannotBeOpenedIs500) {
  // As root every file opens; the reading runs as an unprivileged user in a
  // child process.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
  for (std::filesystem::path p = dir_.path().parent_path(); p != p.root_path(); p = p.parent_path()) {
    if (::access(p.c_str(), X_OK) != 0) GTEST_SKIP() << "the test folder is not reachable";
  }
  ::chmod((attachments_ / "photo.png").c_str(), 0);
  // The forked child has its own memory, so its answer comes back through this pipe and is checked
  // in the parent.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. Exit code 2 reports the failure to the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const Served served = serve(dir_.path(), "TW", *parse_request("/p1/TW-1/attachments/photo.png"), std::nullopt);
    const std::string answer = std::to_string(served.status) + " " + served.body;
    (void)!::write(fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[512];
  // read() reports the end only when no write end is left open, which is why the parent closed its
  // own copy first. Draining before waitpid keeps the child from blocking on a full pipe.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop its privileges";
  // Mode 0 denies reading the file but not finding it, so the lookup passes and the open fails:
  // 500 with the system's reason, not the 403 of a refused path.
  EXPECT_EQ(answer, "500 attachments/photo.png could not be read: Permission denied (os error 13)");
}

TEST(FixedAnswersTest, MethodNotAllowedAndPlain) {
  const Served refused = method_not_allowed();
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(refused.body, "Attachments are only read");
  EXPECT_THAT(refused.headers, ElementsAre(Pair("Content-Type", "text/plain; charset=utf-8"),
                                           Pair("X-Content-Type-Options", "nosniff"), Pair("Allow", "GET")));
  EXPECT_EQ(status_for(ErrorCode::kTicketNotFound), 404);
  EXPECT_EQ(status_for(ErrorCode::kParseFailed), 404);
  EXPECT_EQ(status_for(ErrorCode::kNotFound), 404);
  EXPECT_EQ(status_for(ErrorCode::kPermissionDenied), 403);
  EXPECT_EQ(status_for(ErrorCode::kIo), 500);
}

}  // namespace
}  // namespace tarnwick::core::attachment_scheme
