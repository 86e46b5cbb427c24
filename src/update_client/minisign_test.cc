// The key and signature files as minisign writes them.
#include "update_client/minisign.h"

#include <gtest/gtest.h>

#include <string>

#include "update_client/signing_test_support.h"

namespace tarnwick::update_client {
namespace {

using test_support::base64;
using test_support::MinisignKeys;
using test_support::MinisignProgramKeys;

// What the release script signs with: the minisign program itself.
TEST(MinisignTest, ReadsWhatMinisignWrites) {
  MinisignProgramKeys keys;
  const auto key = parse_public_key_base64(keys.public_key_base64());
  // The reason is read only when the assertion fails, and then the variant does hold the error.
  ASSERT_TRUE(std::holds_alternative<PublicKey>(key)) << std::get<MinisignError>(key).reason;
  for (const bool legacy : {false, true}) {
    // sign gives the file's text; the outer Base64 puts it in the form the manifest carries.
    const auto signature = parse_signature_base64(base64(keys.sign("archive bytes", "version:1.2.3", legacy)));
    ASSERT_TRUE(std::holds_alternative<Signature>(signature)) << std::get<MinisignError>(signature).reason;
    const Signature& s = std::get<Signature>(signature);
    EXPECT_EQ(s.algorithm, legacy ? SignatureAlgorithm::kLegacy : SignatureAlgorithm::kPrehashed);
    EXPECT_EQ(s.key_id, std::get<PublicKey>(key).key_id);
    EXPECT_EQ(s.trusted_comment, "version:1.2.3");
    EXPECT_TRUE(verify_archive(std::get<PublicKey>(key), s, "archive bytes", "version:1.2.3"));
    // Both signatures still hold here, so only the final comparison of the comment can refuse. On
    // the next line one changed byte makes the archive's own signature fail.
    EXPECT_FALSE(verify_archive(std::get<PublicKey>(key), s, "archive bytes", "version:1.2.4"));
    EXPECT_FALSE(verify_archive(std::get<PublicKey>(key), s, "archive bytez", "version:1.2.3"));
  }
}

// The prehashed form checks the hash of the pieces, however they are cut.
TEST(MinisignTest, APrehashedSignatureChecksPiecesAsTheyCome) {
  MinisignKeys keys;
  const std::string archive(200'000, 'a');
  const PublicKey key = std::get<PublicKey>(parse_public_key_base64(keys.public_key_base64()));
  const Signature signature = std::get<Signature>(parse_signature_file(keys.sign(archive, "version:2.0.0")));
  std::optional<ArchiveVerifier> verifier = ArchiveVerifier::start(key, signature, "version:2.0.0");
  ASSERT_TRUE(verifier.has_value());
  // 200,000 bytes make three full pieces and a last one of 3,392, which substr shortens by itself.
  for (size_t at = 0; at < archive.size(); at += 65'536) verifier->update(std::string_view(archive).substr(at, 65'536));
  // The empty argument shows that the prehashed form relies on the pieces alone.
  EXPECT_TRUE(verifier->finish({}));
}

TEST(MinisignTest, RefusesKeysAndSignaturesThatAreNotMinisigns) {
  MinisignKeys keys;
  const std::string pub = keys.public_key_file();
  // Still ends in its line feed, which the cases below count on.
  const std::string key_line = pub.substr(pub.find('\n') + 1);
  // In order: no lines, one line, one line again, three lines because of the extra line feed, a
  // wrong prefix, and a wrong algorithm. For the last, "RW" at the start of the key line encodes
  // "Ed", while "RUQ" decodes to "ED", which names a signature algorithm but not a key.
  for (const std::string& text :
       {std::string(), std::string("RWQ"), key_line, "untrusted comment: x\n" + key_line + "\n",
        "comment: x\n" + key_line, "untrusted comment: x\nRUQ" + key_line.substr(3)}) {
    EXPECT_TRUE(std::holds_alternative<MinisignError>(parse_public_key_file(text))) << text;
  }
  EXPECT_TRUE(std::holds_alternative<MinisignError>(parse_public_key_base64(pub)));  // the file, not its Base64
  // One byte needs two padding characters, so "YQ" alone is refused, and so is a line feed after
  // complete Base64.
  EXPECT_FALSE(decode_base64("YQ").has_value());
  EXPECT_FALSE(decode_base64("YQ==\n").has_value());
  EXPECT_EQ(decode_base64("YQ=="), "a");
}

}  // namespace
}  // namespace tarnwick::update_client
