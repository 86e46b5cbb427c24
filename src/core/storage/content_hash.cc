/*
 * Hashes bytes by handing them unchanged to the SHA-256 support routine.
 */
#include "core/storage/content_hash.h"

#include "support/random.h"

namespace tarnwick::core::storage {

std::string content_hash(std::string_view bytes) { return support::sha256_hex(bytes); }

}  // namespace tarnwick::core::storage
