/*
 * Reads minisign key and signature files and checks an archive against them. The configured key
 * and the manifest's signature are decoded from Base64 to file text, split into lines, and their
 * binary lines decoded again and cut into fixed-size fields. ArchiveVerifier::start then compares
 * the key ids, update hashes the pieces in order, and finish checks the archive signature, the
 * global signature and finally the trusted comment. verify_archive runs the same steps on an
 * archive held in memory. Parse failures carry a reason, while verification answers only yes or
 * no.
 */
#include "update_client/minisign.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/utf8.h"

namespace tarnwick::update_client {
namespace {

// Both prefixes end in a space, which is part of the match; what follows the trusted one is the
// comment text exactly as signed.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kHashBytes = crypto_generichash_BYTES_MAX;  // 64: BLAKE2b-512

// Run before libsodium is used, both in decode_base64 and in the verifier's constructor. call_once
// lets several threads arrive here together while the initialisation runs once.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only fails when the system has no source of randomness, which a
    // signature check does not need.
    if (sodium_init() < 0) return;
  });
}

MinisignError error(std::string reason) { return MinisignError{std::move(reason)}; }

// The lines of a minisign file: split at line feeds, a carriage return
// before one dropped, a final line feed allowed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", but
  // "a\n\n" gives "a" and an empty line, which counts towards the line totals the parsers demand.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without a further line feed, end is the text's size, so start passes it and the loop stops.
    start = end + 1;
  }
  return lines;
}

// substr shortens to what is there, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  ensure_sodium();
  // Three bytes for each four characters, with three to spare for a remainder. "YQ==" gets a
  // buffer of 6 and yields 1 byte; the resize below cuts it to that length, keeping any zero bytes
  // in the data.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  // No characters to ignore and no end pointer: anything that is not whole
  // padded Base64 is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::variant<PublicKey, MinisignError> parse_public_key_file(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 2) return error("a public key file has two lines");
  if (!starts_with(lines[0], kUntrustedPrefix)) return error("the key file does not begin with its comment");
  const std::optional<std::string> raw = decode_base64(lines[1]);
  if (!raw) return error("the key line is not Base64");
  PublicKey key;
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. The exact length must be settled
  // before the copies below, which rely on it.
  if (raw->size() != 2 + key.key_id.size() + key.key.size()) return error("the key line has the wrong length");
  if (raw->compare(0, 2, "Ed") != 0) return error("the key is not an Ed25519 key");
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw->data() + 2 + key.key_id.size(), key.key.size());
  return key;
}

// There are two layers of Base64: this one wraps the whole file text, and parse_public_key_file
// decodes the key line inside it. The result holds copies, so the decoded text may go when this
// returns.
std::variant<PublicKey, MinisignError> parse_public_key_base64(std::string_view base64) {
  const std::optional<std::string> text = decode_base64(base64);
  if (!text) return error("the public key is not Base64");
  if (!support::is_valid_utf8(*text)) return error("the public key is not UTF-8 text");
  return parse_public_key_file(*text);
}

std::variant<Signature, MinisignError> parse_signature_file(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 4) return error("a signature file has four lines");
  if (!starts_with(lines[0], kUntrustedPrefix)) return error("the signature does not begin with its comment");
  if (!starts_with(lines[2], kTrustedPrefix)) return error("the signature has no trusted comment");

  Signature signature;
  const std::optional<std::string> raw = decode_base64(lines[1]);
  if (!raw) return error("the signature line is not Base64");
  // 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all, for both algorithms.
  if (raw->size() != 2 + signature.key_id.size() + signature.signature.size()) {
    return error("the signature line has the wrong length");
  }
  // The two names differ only in the case of the second letter, so the comparison must stay
  // case-sensitive: it decides whether the signature is checked against the hash or the file's
  // bytes.
  if (raw->compare(0, 2, "ED") == 0) {
    signature.algorithm = SignatureAlgorithm::kPrehashed;
  } else if (raw->compare(0, 2, "Ed") == 0) {
    signature.algorithm = SignatureAlgorithm::kLegacy;
  } else {
    return error("the signature algorithm is unknown");
  }
  std::memcpy(signature.key_id.data(), raw->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), raw->data() + 2 + signature.key_id.size(), signature.signature.size());

  // Kept byte for byte after the prefix, since the global signature is checked over this text;
  // trimming it would make a good signature fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const std::optional<std::string> global = decode_base64(lines[3]);
  if (!global) return error("the global signature is not Base64");
  // This line holds the bare 64 bytes, with no algorithm or key id in front.
  if (global->size() != signature.global_signature.size()) return error("the global signature has the wrong length");
  std::memcpy(signature.global_signature.data(), global->data(), global->size());
  return signature;
}

std::variant<Signature, MinisignError> parse_signature_base64(std::string_view base64) {
  const std::optional<std::string> text = decode_base64(base64);
  if (!text) return error("the signature is not Base64");
  if (!support::is_valid_utf8(*text)) return error("the signature is not UTF-8 text");
  return parse_signature_file(*text);
}

std::optional<ArchiveVerifier> ArchiveVerifier::start(const PublicKey& key, const Signature& signature,
                                                      std::string expected_comment) {
  // A mismatch ends the matter before any of the archive is hashed.
  if (key.key_id != signature.key_id) return std::nullopt;
  return ArchiveVerifier(key, signature, std::move(expected_comment));
}

ArchiveVerifier::ArchiveVerifier(const PublicKey& key, const Signature& signature, std::string expected_comment)
    : key_(key), signature_(signature), expected_comment_(std::move(expected_comment)) {
  ensure_sodium();
  // No key is given, so this is the plain hash. The length set here must be the one finish asks
  // for.
  crypto_generichash_init(&hash_, nullptr, 0, kHashBytes);
}

void ArchiveVerifier::update(std::string_view piece) {
  // The legacy signature covers the bytes themselves, so the pieces are of no use and finish needs
  // the whole archive.
  if (signature_.algorithm != SignatureAlgorithm::kPrehashed) return;
  crypto_generichash_update(&hash_, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

bool ArchiveVerifier::finish(std::string_view whole) {
  bool archive_ok = false;
  if (signature_.algorithm == SignatureAlgorithm::kPrehashed) {
    std::array<unsigned char, kHashBytes> digest{};
    // This closes the hash state, so finish may be called once and no update may follow it.
    crypto_generichash_final(&hash_, digest.data(), digest.size());
    // The signed message is the 64-byte digest itself, not the archive.
    archive_ok =
        crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(), key_.key.data()) == 0;
  } else {
    archive_ok =
        crypto_sign_verify_detached(signature_.signature.data(), reinterpret_cast<const unsigned char*>(whole.data()),
                                    whole.size(), key_.key.data()) == 0;
  }
  if (!archive_ok) return false;
  // The global signature binds the trusted comment to this signature.
  std::string covered(reinterpret_cast<const char*>(signature_.signature.data()), signature_.signature.size());
  // The raw signature bytes come first, then the comment without its prefix: 64 + 13 = 77 bytes
  // for "version:1.2.3".
  covered += signature_.trusted_comment;
  if (crypto_sign_verify_detached(signature_.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                                  key_.key.data()) != 0) {
    return false;
  }
  // Compared last, once the global signature has shown that the key's holder signed this comment.
  // It stops a validly signed archive of one version from passing as another.
  return signature_.trusted_comment == expected_comment_;
}

bool verify_archive(const PublicKey& key, const Signature& signature, std::string_view archive,
                    const std::string& expected_comment) {
  std::optional<ArchiveVerifier> verifier = ArchiveVerifier::start(key, signature, expected_comment);
  if (!verifier) return false;
  // The archive goes to both calls because each algorithm reads it in only one of them.
  verifier->update(archive);
  return verifier->finish(archive);
}

std::string release_comment(std::string_view version) { return "version:" + std::string(version); }

}  // namespace tarnwick::update_client
