/*
 * Checks pack_answer_body by unpacking its block with LZ4 and by trying bodies on both sides of
 * its size and gain limits.
 */
#include "shell_gtk/packed_answer.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <random>
#include <string>

namespace tarnwick::shell {
namespace {

// An LZ4 block does not carry its unpacked length, so the caller must give it; malformed input
// makes the decoder return a negative number, which the EXPECT catches.
std::string unpacked(const PackedBody& packed, size_t length) {
  std::string text(length, '\0');
  const int got = LZ4_decompress_safe(packed.block.data(), text.data(), static_cast<int>(packed.block.size()),
                                      static_cast<int>(text.size()));
  EXPECT_EQ(got, static_cast<int>(length));
  return text;
}

// Rows much like a snapshot's: the same keys over and over, other values.
std::string rows(size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += R"({"key":"TW-)" + std::to_string(i) + R"(a","title":"Bühne – Schritt )" + std::to_string(i * 7) +
            R"(","status":"todo","labels":["bug"],"priority":"p2"})";
  }
  return text + "]";
}

TEST(PackedAnswerTest, ALargeAnswerIsOneBlockThatUnpacksToItsText) {
  const std::string text = rows(5000);
  ASSERT_GE(text.size(), kPackFrom);
  std::optional<PackedBody> packed = pack_answer_body(text);
  ASSERT_TRUE(packed.has_value());
  EXPECT_EQ(packed->header, "lz4 " + std::to_string(text.size()));
  // Tighter than the three quarters pack_answer_body demands, since rows repeats its keys.
  EXPECT_LT(packed->block.size(), text.size() / 3);
  EXPECT_EQ(unpacked(*packed, text.size()), text);
}

TEST(PackedAnswerTest, SmallOrIncompressibleAnswersGoAsTheyAre) {
  EXPECT_FALSE(pack_answer_body(rows(10)).has_value());
  // One byte decides: 65,535 bytes stay plain, 65,536 of the same letter are packed.
  EXPECT_FALSE(pack_answer_body(std::string(kPackFrom - 1, 'a')).has_value());
  EXPECT_TRUE(pack_answer_body(std::string(kPackFrom, 'a')).has_value());

  // The fixed seed gives the same noise each run; its 131,072 bytes would have to shrink to 98,304
  // to be packed.
  std::mt19937 random(7);
  std::string noise(kPackFrom * 2, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  EXPECT_FALSE(pack_answer_body(noise).has_value());
}

}  // namespace
}  // namespace tarnwick::shell
