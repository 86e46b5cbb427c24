// The size limit of an attached file and the two refusals every attachment
// operation gives for a file it will not take: too large, or of no kind
// Tarnwick attaches.
#ifndef TARNWICK_CORE_ATTACHMENTS_LIMITS_H_
#define TARNWICK_CORE_ATTACHMENTS_LIMITS_H_

#include <cstdint>
#include <string_view>

#include "core/error/error.h"

namespace tarnwick::core::attachments {

// Decimal, called 10 MB in messages. A file of exactly this size is taken.
inline constexpr uint64_t kMaxAttachmentBytes = 10'000'000;

// "{name} is {size in MB, one decimal} MB. Attachments can be up to 10 MB.",
// code too_large, context fileName, size, limit.
AppError too_large(std::string_view name, uint64_t size);

// "{name} can’t be attached. Only images, text files and videos are
// supported.", code unsupported_media_type, context fileName.
AppError unsupported(std::string_view name);

}  // namespace tarnwick::core::attachments

#endif  // TARNWICK_CORE_ATTACHMENTS_LIMITS_H_
