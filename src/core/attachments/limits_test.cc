/*
 * Checks the message, code, context and recoverable flag of both refusals, with sizes chosen
 * around the rounding of the megabyte figure.
 */
#include "core/attachments/limits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/matchers.h"

namespace tarnwick::core::attachments {
namespace {

using ::tarnwick::testing::HasCode;
using ::tarnwick::testing::HasContext;
using ::tarnwick::testing::HasMessage;

TEST(TooLargeTest, ShowsMegabytesWithOneDecimal) {
  // 10,050,000 rounds up to 10.1 and 10,949,999 down to 10.9, while 99,999,999,999 carries into a
  // further digit, 100000.0. The context must keep the unrounded byte count in every row.
  const struct {
    uint64_t size;
    const char* shown;
  } cases[] = {
      {10'000'001, "10.0"},         {12'345'678, "12.3"}, {10'050'000, "10.1"},
      {99'999'999'999, "100000.0"}, {10'949'999, "10.9"},
  };
  for (const auto& c : cases) {
    const AppError error = too_large("movie.mp4", c.size);
    EXPECT_THAT(error, HasMessage("movie.mp4 is " + std::string(c.shown) + " MB. Attachments can be up to 10 MB."));
    EXPECT_THAT(error, HasCode(ErrorCode::kTooLarge));
    EXPECT_THAT(error, HasContext("size", std::to_string(c.size)));
    EXPECT_THAT(error, HasContext("limit", "10000000"));
    EXPECT_THAT(error, HasContext("fileName", "movie.mp4"));
    EXPECT_TRUE(error.recoverable());
  }
}

TEST(UnsupportedTest, NamesTheFile) {
  const AppError error = unsupported("scan.pdf");
  EXPECT_THAT(error, HasCode(ErrorCode::kUnsupportedMediaType));
  EXPECT_THAT(error, HasMessage("scan.pdf can\u2019t be attached. Only images, text files and videos are supported."));
  // Compares the whole context, so an additional entry would fail too.
  EXPECT_EQ(error.context(), (core::error::Context{{"fileName", "scan.pdf"}}));
  EXPECT_TRUE(error.recoverable());
}

}  // namespace
}  // namespace tarnwick::core::attachments
