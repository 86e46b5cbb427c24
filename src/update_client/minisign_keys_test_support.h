// Minisign key pairs made in memory with libsodium, and the signature files
// minisign would write with them, for the update client's tests and
// benchmark: the same formats as the minisign program's (an untrusted
// comment, the algorithm, key id and Ed25519 signature of the BLAKE2b-512
// hash or, in the legacy form, of the bytes themselves; the trusted comment
// and the global signature over the signature and that comment). That the
// verifier reads what the program itself writes is checked once, against
// the program (signing_test_support.h).
//
// Free of the testing library, so that benchmarks can use it too. A key
// pair may sign from any number of threads.
#ifndef TARNWICK_UPDATE_CLIENT_MINISIGN_KEYS_TEST_SUPPORT_H_
#define TARNWICK_UPDATE_CLIENT_MINISIGN_KEYS_TEST_SUPPORT_H_

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tarnwick::update_client::test_support {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class MinisignKeys {
 public:
  MinisignKeys() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_.data(), secret_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The public-key file's text.
  std::string public_key_file() const {
    char id[17];
    uint64_t number = 0;
    for (size_t i = key_id_.size(); i-- > 0;) number = number << 8 | key_id_[i];
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(number));
    return "untrusted comment: minisign public key " + std::string(id) + "\n" +
           base64("Ed" + bytes(key_id_) + bytes(public_)) + "\n";
  }
  // The form the application is configured with.
  std::string public_key_base64() const { return base64(public_key_file()); }

  // The signature file of `signed_bytes`; `legacy` signs the bytes
  // themselves ("Ed") rather than their hash ("ED").
  std::string sign(std::string_view signed_bytes, const std::string& trusted_comment, bool legacy = false) const {
    std::string covered(signed_bytes);
    if (!legacy) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                         signed_bytes.size(), nullptr, 0);
      covered = bytes(digest);
    }
    const std::string signature = detached(covered);
    return "untrusted comment: signature from minisign secret key\n" +
           base64((legacy ? "Ed" : "ED") + bytes(key_id_) + signature) + "\ntrusted comment: " + trusted_comment +
           "\n" + base64(detached(signature + trusted_comment)) + "\n";
  }

 private:
  template <size_t N>
  static std::string bytes(const std::array<unsigned char, N>& raw) {
    return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  std::string detached(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_.data());
    return bytes(signature);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace tarnwick::update_client::test_support

#endif  // TARNWICK_UPDATE_CLIENT_MINISIGN_KEYS_TEST_SUPPORT_H_
