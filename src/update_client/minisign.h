// Minisign signatures of downloaded archives, checked with libsodium.
//
// A public key is configured as the Base64 text of a minisign public-key
// file (an untrusted comment line, then the key line). A signature arrives
// in the release manifest as the Base64 text of a minisign signature file:
// an untrusted comment, the signature line, the trusted comment and the
// global signature over the signature and the trusted comment.
//
// Two signature algorithms exist: "ED" signs the BLAKE2b-512 hash of the
// file (what minisign writes by default) and "Ed" signs the file itself
// (the legacy form). An ArchiveVerifier takes the archive in the pieces in
// which it arrives and hashes them as they come for "ED"; for "Ed" it needs
// the whole archive once it has arrived.
//
// Every function is pure; a verifier belongs to the one thread that feeds it.
#ifndef TARNWICK_UPDATE_CLIENT_MINISIGN_H_
#define TARNWICK_UPDATE_CLIENT_MINISIGN_H_

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick::update_client {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

enum class SignatureAlgorithm {
  kPrehashed,  // "ED": the signature covers the BLAKE2b-512 hash of the file
  kLegacy,     // "Ed": the signature covers the file's bytes
};

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::kPrehashed;
  KeyId key_id{};
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  // The text after "trusted comment: ", which the global signature covers.
  std::string trusted_comment;
  std::array<uint8_t, crypto_sign_BYTES> global_signature{};
};

// Why a signature or key did not read, for tests and diagnostics.
struct MinisignError {
  std::string reason;
};

// The configured key: Base64 of the public-key file's text. The key line's
// algorithm must be "Ed".
std::variant<PublicKey, MinisignError> parse_public_key_base64(std::string_view base64);
// The public-key file's own text.
std::variant<PublicKey, MinisignError> parse_public_key_file(std::string_view text);

// The manifest's signature: Base64 of the signature file's text, which must
// be UTF-8.
std::variant<Signature, MinisignError> parse_signature_base64(std::string_view base64);
// The signature file's own text.
std::variant<Signature, MinisignError> parse_signature_file(std::string_view text);

// Standard Base64 with padding, nothing else allowed; nothing when the text
// is not that.
std::optional<std::string> decode_base64(std::string_view text);

// Checks an archive against a signature made by `key`: the key ids must
// match (checked when the verifier is made), the signature must cover the
// archive, the global signature must cover the signature and the trusted
// comment, and the trusted comment must be exactly `expected_comment`.
class ArchiveVerifier {
 public:
  // Nothing when the signature names another key than `key`.
  static std::optional<ArchiveVerifier> start(const PublicKey& key, const Signature& signature,
                                              std::string expected_comment);

  // The next piece of the archive, in order.
  void update(std::string_view piece);
  // Once every piece was given: true when everything checks. `whole` is the
  // entire archive (used by the legacy form only).
  bool finish(std::string_view whole);

 private:
  ArchiveVerifier(const PublicKey& key, const Signature& signature, std::string expected_comment);

  PublicKey key_;
  Signature signature_;
  std::string expected_comment_;
  crypto_generichash_state hash_{};
};

// The whole check in one call, for archives already in memory.
bool verify_archive(const PublicKey& key, const Signature& signature, std::string_view archive,
                    const std::string& expected_comment);

// The trusted comment a release's archive must carry: "version:{version}".
std::string release_comment(std::string_view version);

}  // namespace tarnwick::update_client

#endif  // TARNWICK_UPDATE_CLIENT_MINISIGN_H_
