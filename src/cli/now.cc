/*
 * Formats the system clock's current reading as an RFC 3339 stamp.
 */
#include "cli/now.h"

#include <chrono>

#include "support/time.h"

namespace tarnwick::cli {

std::string now() { return support::format_rfc3339_millis(std::chrono::system_clock::now()); }

}  // namespace tarnwick::cli
