// Feeds signature and key texts, in both their Base64 and their file forms,
// to the minisign readers, and checks a fixed archive against whatever
// signature reads.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "update_client/minisign.h"

namespace uc = tarnwick::update_client;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)uc::parse_public_key_base64(input);
  (void)uc::parse_public_key_file(input);
  (void)uc::parse_signature_base64(input);
  const auto signature = uc::parse_signature_file(input);
  if (const uc::Signature* s = std::get_if<uc::Signature>(&signature)) {
    uc::PublicKey key;
    key.key_id = s->key_id;
    (void)uc::verify_archive(key, *s, "archive", "version:1.0.0");
  }
  return 0;
}
