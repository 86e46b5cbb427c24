/*
 * Checks mentions_key against texts that place a key beside punctuation, letters, digits,
 * non-ASCII bytes and the text's ends, then a key that is a prefix of others, and the empty key.
 */
#include "core/references/key_mention.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::core::references {
namespace {

struct MentionCase {
  std::string text;
  bool mentioned;
};

TEST(MentionsKeyTest, OnlyAsciiLettersAndDigitsGlueTheKeyToALongerToken) {
  // In "TW-12kTW-12k" each copy glues the other: the first is followed by T, the second preceded
  // by k.
  const MentionCase cases[] = {
      {"see TW-12k.", true},
      {"(TW-12k)", true},
      {"TW-12k at the start", true},
      {"at the end TW-12k", true},
      {"TW-12k", true},
      {"TW-12k-notes", true},
      {"TW-12k_x", true},
      {"\xC3\xA9TW-12k", true},  // é before it
      {"TW-12k\xC3\xA9", true},  // é after it
      {"[[TW-12k]]\n", true},
      {"TW-12kx", false},
      {"xTW-12k", false},
      {"TW-12k9", false},
      {"9TW-12k", false},
      {"ATW-12kZ", false},
      {"tw-12k", false},  // case-sensitive
      {"TW-12", false},
      {"", false},
      // A glued occurrence does not hide a later one that stands alone.
      {"TW-12kx and TW-12k.", true},
      {"TW-12kTW-12k", false},
      {"TW-12kxTW-12k", false},
      {"TW-12kx TW-12k", true},
  };
  for (const MentionCase& c : cases) {
    EXPECT_EQ(mentions_key(c.text, "TW-12k"), c.mentioned) << c.text;
  }
}

// TW-12 is found inside TW-12k, but the k after it glues it; only the last text has it followed by
// a full stop.
TEST(MentionsKeyTest, AKeyWithoutLetterIsNotMentionedByTheLetteredKeys) {
  EXPECT_FALSE(mentions_key("TW-12k and TW-12m", "TW-12"));
  EXPECT_FALSE(mentions_key("TW-120", "TW-12"));
  EXPECT_TRUE(mentions_key("TW-12k and TW-12.", "TW-12"));
}

TEST(MentionsKeyTest, AnEmptyKeyIsMentionedNowhere) {
  EXPECT_FALSE(mentions_key("anything", ""));
  EXPECT_FALSE(mentions_key("", ""));
}

}  // namespace
}  // namespace tarnwick::core::references
