// The content hash of a file's bytes: what rows and details show as
// contentHash and what every write of an existing ticket names as the hash it
// expects to replace.
#ifndef TARNWICK_CORE_STORAGE_CONTENT_HASH_H_
#define TARNWICK_CORE_STORAGE_CONTENT_HASH_H_

#include <string>
#include <string_view>

namespace tarnwick::core::storage {

// SHA-256 of the bytes as 64 lowercase hexadecimal digits. Cannot fail.
std::string content_hash(std::string_view bytes);

}  // namespace tarnwick::core::storage

#endif  // TARNWICK_CORE_STORAGE_CONTENT_HASH_H_
