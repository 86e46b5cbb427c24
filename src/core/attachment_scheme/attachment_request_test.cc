/*
 * Runs percent_decoded and parse_request over tables of inputs with the answer expected for each,
 * an empty optional standing for a refusal. The refusals matter as much as the successes, for they
 * pin that the path is split and its third segment compared before anything is decoded. A new case
 * is one more row in a table.
 */
#include "core/attachment_scheme/attachment_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick::core::attachment_scheme {
namespace {

TEST(PercentDecodedTest, DecodesEscapesAndRefusesBrokenOnes) {
  const struct {
    std::string input;
    std::optional<std::string> decoded;
  } cases[] = {
      {"photo.png", "photo.png"},
      {"my%20photo.png", "my photo.png"},
      {"a+b", "a+b"},  // a plus is a plus
      {"%2F%2f", "//"},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"abc%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%4g", std::nullopt},
      {"%C3", std::nullopt},  // half a character
      {"%FF", std::nullopt},
      {"%00", std::string(1, '\0')},
      {"", ""},
  };
  // The input is printed on a failure, since all the rows share this one check.
  for (const auto& c : cases) EXPECT_EQ(percent_decoded(c.input), c.decoded) << c.input;
}

// The last segment may hold a slash only in encoded form: a%2Fb is one segment and becomes
// attachments/a/b, while a/b makes five segments and is refused. In the row that starts with a
// question mark the path before it is empty, so nothing is left to read.
TEST(ParseRequestTest, TakesFourSegmentsWithAttachmentsThird) {
  const AttachmentRequest photo{"p1", "TW-1", "attachments/photo.png"};
  const struct {
    std::string path;
    std::optional<AttachmentRequest> request;
  } cases[] = {
      {"/p1/TW-1/attachments/photo.png", photo},
      {"/p1/TW-1/attachments/photo.png?v=2", photo},
      {"/p1/TW-1/attachments/photo.png#top", photo},
      {"/p1/TW-1/attachments/photo.png?a#b/c/d", photo},
      {"/p%31/TW%2D1/attachments/my%20photo.png", AttachmentRequest{"p1", "TW-1", "attachments/my photo.png"}},
      {"/p1/TW-1/attachments/a%2Fb", AttachmentRequest{"p1", "TW-1", "attachments/a/b"}},
      {"/p1/TW-1/attachments/", std::nullopt},
      {"/p1/TW-1/files/photo.png", std::nullopt},
      {"/p1/TW-1/attachment%73/photo.png", std::nullopt},  // compared before decoding
      {"/p1/TW-1/attachments/a/b", std::nullopt},
      {"p1/TW-1/attachments/photo.png", std::nullopt},
      {"/p1/TW-1/attachments/bad%2", std::nullopt},
      {"/p1/TW-1/attachments/bad%FF", std::nullopt},
      {"//TW-1/attachments/photo.png", std::nullopt},
      {"/p1//attachments/photo.png", std::nullopt},
      {"/p1/TW-1/attachments", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"?/p1/TW-1/attachments/photo.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_request(c.path), c.request) << c.path;
}

}  // namespace
}  // namespace tarnwick::core::attachment_scheme
