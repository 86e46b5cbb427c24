/*
 * Builds the two refusals as AppErrors, each with a sentence for the user and the same facts as
 * context entries.
 */
#include "core/attachments/limits.h"

#include <cstdio>
#include <string>

namespace tarnwick::core::attachments {

AppError too_large(std::string_view name, uint64_t size) {
  char megabytes[32];
  // Rounds to one decimal: 12,345,678 bytes give "12.3". The largest uint64_t needs 16 characters,
  // which fits the buffer.
  std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(size) / 1'000'000.0);
  return AppError::too_large(std::string(name) + " is " + megabytes + " MB. Attachments can be up to 10 MB.")
      .with_context("fileName", std::string(name))
      .with_context("size", std::to_string(size))
      .with_context("limit", std::to_string(kMaxAttachmentBytes));
}

AppError unsupported(std::string_view name) {
  return AppError::unsupported_media_type(std::string(name) +
                                          " can\u2019t be attached. Only images, text files and videos are supported.")
      .with_context("fileName", std::string(name));
}

}  // namespace tarnwick::core::attachments
