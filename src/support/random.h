// Random bytes from the system's source, version-4 UUIDs and SHA-256.
#ifndef TARNWICK_SUPPORT_RANDOM_H_
#define TARNWICK_SUPPORT_RANDOM_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::support {

// Fills the array from OpenSSL's generator (aborts only if it cannot seed).
std::array<uint8_t, 16> random_bytes16();

// A version-4 UUID, lowercase: "8c1d...-....-4...-[89ab]...-............".
std::string uuid_v4();
// The same as 32 lowercase hexadecimal digits without hyphens.
std::string uuid_v4_simple();
// True for the hyphenated lowercase or uppercase form of any UUID version.
bool is_uuid(std::string_view text);

// SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

std::string to_hex(const uint8_t* data, size_t size);

}  // namespace tarnwick::support

#endif  // TARNWICK_SUPPORT_RANDOM_H_
