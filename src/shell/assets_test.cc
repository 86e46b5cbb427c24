/*
 * Runs a three-entry table through the asset lookup and compares status, media type, body and
 * headers for each path. The first cases must hit an entry; the rest differ from one only by
 * encoding, dots, a doubled slash, letter case or a missing name, and must all give 404.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::shell {
namespace {

// Spelled out byte by byte because a string literal would add a terminating zero, which the span
// would count: the body would then be 4 bytes long instead of 3.
constexpr unsigned char kPage[] = {'<', 'p', '>'};
constexpr unsigned char kScript[] = {'x', '(', ')'};
constexpr unsigned char kFont[] = {0x77, 0x4f, 0x46, 0x32};

constexpr Asset kTable[] = {
    {"/assets/a.js", "text/javascript", kScript},
    {"/assets/f.woff2", "font/woff2", kFont},
    {"/index.html", "text/html", kPage},
};

TEST(AssetsTest, AnswersTheTableAndNothingElse) {
  struct Case {
    std::string path;
    int status;
    std::string media_type;
    std::string body;
  };
  const Case cases[] = {
      {"/", 200, "text/html", "<p>"},
      {"/index.html", 200, "text/html", "<p>"},
      {"/assets/a.js", 200, "text/javascript", "x()"},
      {"/assets/f.woff2", 200, "font/woff2", std::string("wOF2")},
      // Paths are taken as written: nothing is decoded or normalised.
      {"/assets/%61.js", 404, "text/plain", "Not found"},
      {"/assets/../index.html", 404, "text/plain", "Not found"},
      {"//index.html", 404, "text/plain", "Not found"},
      {"/INDEX.HTML", 404, "text/plain", "Not found"},
      {"", 404, "text/plain", "Not found"},
      {"/assets/", 404, "text/plain", "Not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AssetAnswer answer = answer_asset(kTable, c.path, "default-src 'self'");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.media_type, c.media_type);
    EXPECT_EQ(answer.body, c.body);
    // Stops the test here on a mismatch, since the next lines index headers[0], which an empty
    // vector does not have.
    ASSERT_EQ(answer.headers.size(), 1u);
    EXPECT_EQ(answer.headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(answer.headers[0].second, "default-src 'self'");
  }
}

}  // namespace
}  // namespace tarnwick::shell
