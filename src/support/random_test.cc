/*
 * Checks a hundred generated UUIDs for form and distinctness, and SHA-256 against fixed digests.
 */
#include "support/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnwick::support {
namespace {

TEST(RandomTest, UuidsAndHashes) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = uuid_v4();
    ASSERT_TRUE(is_uuid(id)) << id;
    // Index 14 is the version digit; index 19 carries the variant bits 10, leaving 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(uuid_v4_simple().size(), 32u);
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tarnwick::support
